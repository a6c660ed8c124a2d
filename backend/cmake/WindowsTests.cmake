# The backend's tests in the Windows build so far: the folders named in
# KAVRI_WINDOWS_TEST_AREAS (cmake/KavriWindowsPortable.cmake), each linked
# against the portable core alone. Included by backend/CMakeLists.txt.
foreach(area ${KAVRI_WINDOWS_TEST_AREAS})
  file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${area}/*.cpp)
  kavri_select_platform_sources(area_sources)
  kavri_add_gtest(backend_${area}_test
    SOURCES ${area_sources}
    LIBRARIES kavri_backend_core kavri_test_support
    LABELS unit)
  target_include_directories(backend_${area}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endforeach()
