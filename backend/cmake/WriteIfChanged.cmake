# kavri_write_if_changed(PATH CONTENT): leaves an unchanged generated file
# alone, so its timestamp does not force a rebuild of everything that uses it.
function(kavri_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} previous)
    if(previous STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()
