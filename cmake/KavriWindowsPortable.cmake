# What the Windows build leaves out until it is ported: the sources that still
# use POSIX-only interfaces, and the test programs that need them. Included by
# the top-level CMakeLists.txt when building for Windows only.
#
# With -DKAVRI_WINDOWS_SURVEY=ON nothing is left out, so that
# `scripts/build-windows --survey` can list what still fails to compile.
option(KAVRI_WINDOWS_SURVEY "Windows build: compile every source, to list those that still fail" OFF)

# Paths from the project root, with the POSIX interface each one still needs.
set(KAVRI_WINDOWS_POSIX_ONLY_SOURCES
)

# Once nothing is left out, the Windows build has the sidecar too; its tests
# are still the folders listed below, until every folder builds there.
set(KAVRI_WINDOWS_PORTABLE_ONLY ON)
if(KAVRI_WINDOWS_SURVEY OR NOT KAVRI_WINDOWS_POSIX_ONLY_SOURCES)
  set(KAVRI_WINDOWS_PORTABLE_ONLY OFF)
endif()

# Backend test folders (backend/tests/<area>) built and run for Windows.
set(KAVRI_WINDOWS_TEST_AREAS models_pull processes http data_folder search profiles_and_chats service runner
  discovery ollama runs mcp tools app store backups export
  contract_core contract_export contract_features contract_runs contract_tools)

# Folders under testing/ built for Windows.
set(KAVRI_WINDOWS_TESTING_PROGRAMS support fake-sidecar process-stand-in fake-ollama)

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
