# The backend's tests in the Windows build so far: the folders named in
# KAVRI_WINDOWS_TEST_AREAS (cmake/KavriWindowsPortable.cmake), each linked
# against the portable core alone. Included by backend/CMakeLists.txt.

# Of backend/tests/support, the HTTP client builds here already; the backend
# process and the kill part-way helpers wait for child processes on Windows.
add_library(kavri_backend_test_client STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/backend_client.cpp)
target_include_directories(kavri_backend_test_client PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(kavri_backend_test_client PUBLIC kavri_backend_core kavri_test_support GTest::gtest)

foreach(area ${KAVRI_WINDOWS_TEST_AREAS})
  file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${area}/*.cpp)
  kavri_select_platform_sources(area_sources)
  kavri_add_gtest(backend_${area}_test
    SOURCES ${area_sources}
    LIBRARIES kavri_backend_test_client kavri_backend_core kavri_test_support
    LABELS unit)
  target_include_directories(backend_${area}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endforeach()
