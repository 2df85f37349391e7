# The fuzz target of the dispatcher and the page store, built by clang in its
# own build folder (<build>/fuzz); the test run gives it a bounded run.
include(ExternalProject)
find_program(VELVOR_CLANGXX NAMES clang++-14 clang++ REQUIRED)
ExternalProject_Add(host_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VELVOR_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DVELVOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  INSTALL_COMMAND ""
  # The target's sources live outside its folder: let its own build decide.
  BUILD_ALWAYS ON)

# A bounded run: about half a minute here.
add_test(NAME host_fuzz_bounded
  COMMAND ${CMAKE_SOURCE_DIR}/tools/fuzz.sh ${CMAKE_BINARY_DIR} -runs=100000 -max_total_time=50
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
