# Writes a C++ source returning the catalogue text. Run at build time with
# INPUT and OUTPUT.
file(READ ${INPUT} text)
if(text MATCHES "\\)kavri_json\"")
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
set(content "// Generated from backend/data/model-catalogue.json; do not edit.\n#include \"features/discovery/model_catalogue.h\"\n\nnamespace kavri::discovery {\n\nstd::string_view embedded_catalogue_json() {\n  static constexpr char text[] = R\"kavri_json(${text})kavri_json\";\n  return {text, sizeof(text) - 1};\n}\n\n} // namespace kavri::discovery\n")
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WriteIfChanged.cmake)
kavri_write_if_changed(${OUTPUT} "${content}")
