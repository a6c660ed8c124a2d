# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and std::mutex need). Libraries and headers for the
# target come only from build-windows/deps (scripts/windows-deps); programs
# that run during the build (CMake scripts, gperf) are the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVRI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVRI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRI_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KAVRI_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${KAVRI_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# The toolchain file is read again for every try_compile project, where
# CMAKE_SOURCE_DIR is a scratch folder: the deps folder is fixed from this
# file's own place unless the caller names another.
get_filename_component(kavri_source_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(KAVRI_WINDOWS_DEPS ${kavri_source_root}/build-windows/deps CACHE PATH
  "Windows builds of the dependencies (made by scripts/windows-deps)")

set(CMAKE_FIND_ROOT_PATH ${KAVRI_WINDOWS_DEPS} /usr/${KAVRI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${KAVRI_WINDOWS_DEPS}/lib/pkgconfig:${KAVRI_WINDOWS_DEPS}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The standard library and the thread runtime are linked in, so that an .exe
# runs without MinGW's DLLs beside it (under Wine as on a user's machine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables run under Wine, in the project's own Wine prefix, when
# CTest starts them.
set(CMAKE_CROSSCOMPILING_EMULATOR ${kavri_source_root}/scripts/windows-wine)
