# What `cmake --install` puts on a machine, and the Debian package CPack makes
# of it (scripts/package). The sidecar sits beside the shell under
# lib/kavri-vude, where the shell looks for it; bin/kavri-vude is a link to
# the shell (the shell resolves its own path, links followed).
include(GNUInstallDirs)
# scripts/package builds the shipped programs itself; installing must not
# build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The package carries the version About shows, so the two cannot drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/shell/src/support/identity.h kavri_identity_version
     REGEX "version = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" kavri_identity_version "${kavri_identity_version}")
if(NOT kavri_identity_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The project version (${PROJECT_VERSION}) differs from the shell's identity version "
                      "(${kavri_identity_version}) in shell/src/support/identity.h: make them the same.")
endif()

set(kavri_application_id com.kavrichat.desktop)
set(kavri_program_dir ${CMAKE_INSTALL_LIBDIR}/kavri-vude)
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  # Debian's multiarch library folder is for libraries, not a program's own files.
  set(kavri_program_dir lib/kavri-vude)
endif()

install(TARGETS kavri-vude RUNTIME DESTINATION ${kavri_program_dir})
install(TARGETS kavri-backend RUNTIME DESTINATION ${kavri_program_dir}/backend)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ../${kavri_program_dir}/kavri-vude ${CMAKE_BINARY_DIR}/install-links/kavri-vude SYMBOLIC)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install-links/kavri-vude DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${kavri_application_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/ui/public/favicon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${kavri_application_id}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/ui/public/KavriLogo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${kavri_application_id}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavri-vude)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavri Vude")
set(CPACK_PACKAGE_CONTACT "Kavri Vude developers <kavri-vude@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop chat for local AI models served by Ollama")
set(CPACK_PACKAGE_DESCRIPTION
    "Pick a local model, write prompts with images or files attached and follow the answer and the \
model's reasoning as they stream in. Chats can be branched, retried, compacted, searched and deleted; \
profiles can be password-locked. Needs Ollama running on the same machine.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps. The code runner's sandbox
# is Docker when its daemon answers and bubblewrap otherwise; bubblewrap is
# small and needs no daemon, so apt brings it by default.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "docker.io")
include(CPack)
