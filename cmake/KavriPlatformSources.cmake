# Where one concept needs different system calls on Linux and on Windows, its
# header stays shared and its implementation is split by file name:
#   name.cpp          both systems
#   name_posix.cpp    every system but Windows
#   name_windows.cpp  Windows only
# and likewise for tests (name_posix_test.cpp, name_windows_test.cpp).
# kavri_select_platform_sources(LIST_VARIABLE) drops from the list of paths in
# LIST_VARIABLE the files meant for the other system.
function(kavri_select_platform_sources list_variable)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    list(FILTER ${list_variable} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${list_variable} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${list_variable} ${${list_variable}} PARENT_SCOPE)
endfunction()
