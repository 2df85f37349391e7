# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<qualified name> -P embedText.cmake
# Writes a source whose function returns the file's text.
file(READ ${INPUT} text)
string(FIND "${text}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
string(REGEX REPLACE "::[^:]+$" "" namespace "${FUNCTION}")
string(REGEX REPLACE "^.*::" "" name "${FUNCTION}")
set(source "// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace ${namespace} {\n\nstd::string_view ${name}() {\n  static constexpr char kText[] = R\"embedded(${text})embedded\";\n  return {kText, sizeof kText - 1};\n}\n\n}\n")
include(${CMAKE_CURRENT_LIST_DIR}/writeIfChanged.cmake)
write_if_changed("${OUTPUT}" "${source}")
