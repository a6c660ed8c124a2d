# What the Windows build leaves out until it is ported: the sources that still
# use POSIX-only interfaces, and the test programs that need them. Included by
# the top-level CMakeLists.txt when building for Windows only.
#
# With -DKAVRI_WINDOWS_SURVEY=ON nothing is left out, so that
# `scripts/build-windows --survey` can list what still fails to compile.
option(KAVRI_WINDOWS_SURVEY "Windows build: compile every source, to list those that still fail" OFF)

# Paths from the project root, with the POSIX interface each one still needs.
set(KAVRI_WINDOWS_POSIX_ONLY_SOURCES
  backend/src/common/clock.cpp                          # gmtime_r
  backend/src/common/data_folder.cpp                    # pread, file locks
  backend/src/config/launch_config.cpp                  # arpa/inet.h
  backend/src/features/discovery/system_probe.cpp       # uname, resource queries
  backend/src/features/export/zip_stream.cpp            # ssize_t in libarchive's callback type
  backend/src/http/body_file.cpp                        # O_TMPFILE
  backend/src/http/connection_socket.cpp                # BSD sockets
  backend/src/http/http_server.cpp                      # resource limits, sockets
  backend/src/main.cpp                                  # signals
  backend/src/store/database.cpp                        # path::c_str() as char
  backend/src/store/database_backup.cpp                 # gmtime_r
  testing/support/free_port.cpp                         # BSD sockets
  testing/support/raw_connection.cpp                    # BSD sockets
  testing/support/scoped_environment_variable.cpp       # setenv
  testing/support/temporary_directory.cpp               # mkdtemp
)

# Once nothing is left out, the Windows build is the whole backend: the
# sidecar and every test folder, as on Linux.
set(KAVRI_WINDOWS_PORTABLE_ONLY ON)
if(KAVRI_WINDOWS_SURVEY OR NOT KAVRI_WINDOWS_POSIX_ONLY_SOURCES)
  set(KAVRI_WINDOWS_PORTABLE_ONLY OFF)
endif()

# Backend test folders (backend/tests/<area>) whose programs build from the
# portable sources alone.
set(KAVRI_WINDOWS_TEST_AREAS models_pull processes)
# The runner's tests link the clock: a run's events carry the time.
if(NOT "backend/src/common/clock.cpp" IN_LIST KAVRI_WINDOWS_POSIX_ONLY_SOURCES)
  list(APPEND KAVRI_WINDOWS_TEST_AREAS runner)
endif()

# Folders under testing/ built for Windows.
set(KAVRI_WINDOWS_TESTING_PROGRAMS support process-stand-in fake-ollama)

# kavri_windows_leave_out(LIST_VARIABLE): drops the POSIX-only sources from the
# list of absolute paths in LIST_VARIABLE (in the portable-only build).
function(kavri_windows_leave_out list_variable)
  if(NOT KAVRI_WINDOWS_PORTABLE_ONLY)
    return()
  endif()
  set(kept)
  foreach(source ${${list_variable}})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(NOT relative IN_LIST KAVRI_WINDOWS_POSIX_ONLY_SOURCES)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${list_variable} ${kept} PARENT_SCOPE)
endfunction()
