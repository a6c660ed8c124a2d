# kavri_add_gtest(NAME SOURCES ... LIBRARIES ...)
# Builds a GoogleTest executable into build/tests and registers its cases with CTest.
function(kavri_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVRI_TEST_BIN_DIR})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  # Run as root, every bubblewrap sandbox runs as the same unprivileged user,
  # whose process limit they share: one test's fork bomb would leave another
  # sandbox unable to start. Those suites therefore never run side by side.
  set(sandbox_suites "*Bubblewrap*.*")
  # A cross-built test program lists its cases only under the emulator (Wine):
  # when CTest runs, not during the build.
  set(discovery_mode)
  if(CMAKE_CROSSCOMPILING)
    set(discovery_mode DISCOVERY_MODE PRE_TEST)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${sandbox_suites}" ${discovery_mode}
    PROPERTIES LABELS "${labels}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${sandbox_suites}" ${discovery_mode}
    PROPERTIES LABELS "${labels}" RESOURCE_LOCK sandbox_user)
endfunction()
