# cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file.cpp> -DVERSION=<x.y.z> [-DREVISION=<text>] -P buildInfo.cmake
# Writes the source of buildVersion() and sourceRevision(): the revision is
# REVISION when given, else the checkout's commit (with "-dirty" for local
# changes), else empty. The file is rewritten only when its text changes.
if(NOT DEFINED REVISION OR REVISION STREQUAL "")
  set(REVISION "")
  find_program(GIT git)
  if(GIT)
    execute_process(
      COMMAND ${GIT} -C ${SOURCE_DIR} describe --always --dirty --abbrev=12 --exclude=*
      OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      set(REVISION "${described}")
    endif()
  endif()
endif()
string(REGEX REPLACE "[^0-9A-Za-z._+-]" "" REVISION "${REVISION}")
set(source "// Generated at build time; do not edit.\n#include \"buildInfo.h\"\n\nnamespace velvor {\n\nstd::string_view buildVersion() { return \"${VERSION}\"; }\nstd::string_view sourceRevision() { return \"${REVISION}\"; }\n\n}  // namespace velvor\n")
include(${CMAKE_CURRENT_LIST_DIR}/writeIfChanged.cmake)
write_if_changed("${OUTPUT}" "${source}")
