# The host's logic without GTK, described once. The show's executables and
# the unit tests link velvor_lib; the sanitized tests and the fuzz target
# build the same sources with their own compile options:
#   velvor_host_library(<name> [generated sources...])
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(Threads REQUIRED)

set(VELVOR_LIB_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELVOR_LIB_SOURCES
  bridgeScript.cpp
  commandDispatch.cpp
  commandLine.cpp
  commandLineHelp.cpp
  consoleLine.cpp
  consoleOutput.cpp
  decodedAhead.cpp
  exitStatus.cpp
  hostContext.cpp
  invokeKey.cpp
  logText.cpp
  navigationPolicy.cpp
  pageStore.cpp
  permissionTable.cpp
  processStatus.cpp
  schemeResponse.cpp
  screenshot.cpp
  threadPriorities.cpp
  unresponsivePage.cpp
  webProcessCrashes.cpp
  windowMode.cpp
  z85.cpp)
list(TRANSFORM VELVOR_LIB_SOURCES PREPEND ${VELVOR_LIB_DIR}/)

function(velvor_host_library name)
  add_library(${name} STATIC ${VELVOR_LIB_SOURCES} ${ARGN})
  target_include_directories(${name} PUBLIC ${VELVOR_LIB_DIR})
  target_link_libraries(${name} PUBLIC nlohmann_json::nlohmann_json PkgConfig::BROTLI_DEC Threads::Threads)
endfunction()
