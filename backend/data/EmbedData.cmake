# Compiles backend/data/model-catalogue.json into the backend, so that a copied
# bin folder still carries its catalogue. Included by backend/CMakeLists.txt
# after the core library is defined.
set(KAVRI_CATALOGUE_FILE ${CMAKE_CURRENT_LIST_DIR}/model-catalogue.json)
set(KAVRI_EMBEDDED_CATALOGUE ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_catalogue.cpp)
add_custom_command(
  OUTPUT ${KAVRI_EMBEDDED_CATALOGUE}
  COMMAND ${CMAKE_COMMAND}
    -DINPUT=${KAVRI_CATALOGUE_FILE}
    -DOUTPUT=${KAVRI_EMBEDDED_CATALOGUE}
    -P ${CMAKE_CURRENT_LIST_DIR}/WriteEmbeddedCatalogue.cmake
  DEPENDS ${KAVRI_CATALOGUE_FILE} ${CMAKE_CURRENT_LIST_DIR}/WriteEmbeddedCatalogue.cmake ${CMAKE_CURRENT_LIST_DIR}/../cmake/WriteIfChanged.cmake
  COMMENT "Embedding the model catalogue"
  VERBATIM)
target_sources(kavri_backend_core PRIVATE ${KAVRI_EMBEDDED_CATALOGUE})
