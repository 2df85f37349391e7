pkg_check_modules(BROTLI_ENC_TESTS REQUIRED IMPORTED_TARGET libbrotlienc)
include(GoogleTest)

add_executable(host_tests
  tests/host/bridgeScript_test.cpp
  tests/host/commandDispatch_test.cpp
  tests/host/commandLine_test.cpp
  tests/host/consoleLine_test.cpp
  tests/host/consoleOutput_test.cpp
  tests/host/decodedAhead_test.cpp
  tests/host/threadPriorities_test.cpp
  tests/host/exitStatus_test.cpp
  tests/host/hostContext_test.cpp
  tests/host/navigationPolicy_test.cpp
  tests/host/pageStore_test.cpp
  tests/host/permissionTable_test.cpp
  tests/host/processStatus_test.cpp
  tests/host/schemeResponse_test.cpp
  tests/host/screenshot_test.cpp
  tests/host/unresponsivePage_test.cpp
  tests/host/webProcessCrashes_test.cpp
  tests/host/windowMode_test.cpp
  tests/host/z85_test.cpp)
# The embedded store's script hash is checked with the generator's own hash.
target_link_libraries(host_tests PRIVATE velvor_lib velvor_page_store page_store_hash GTest::gtest_main
                                         PkgConfig::BROTLI_ENC_TESTS)
target_compile_definitions(host_tests PRIVATE VELVOR_DIST_DIR="${CMAKE_SOURCE_DIR}/dist")
gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60)

# The dispatcher and the console relay's reader see hostile input first:
# their tests also run under the address and undefined-behaviour sanitizers.
set(VELVOR_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
velvor_host_library(velvor_lib_sanitized ${VELVOR_BRIDGE_SOURCE} ${VELVOR_WINDOW_ICON_SOURCE})
target_compile_options(velvor_lib_sanitized PRIVATE ${VELVOR_WARNINGS} ${VELVOR_HARDENING} ${VELVOR_SANITIZE})
target_link_options(velvor_lib_sanitized PUBLIC ${VELVOR_SANITIZE})
add_executable(dispatch_tests_sanitized tests/host/commandDispatch_test.cpp tests/host/consoleLine_test.cpp
  tests/host/decodedAhead_test.cpp tests/host/screenshot_test.cpp tests/host/z85_test.cpp)
target_compile_options(dispatch_tests_sanitized PRIVATE ${VELVOR_SANITIZE})
target_link_libraries(dispatch_tests_sanitized PRIVATE velvor_lib_sanitized GTest::gtest_main PkgConfig::BROTLI_ENC_TESTS)
gtest_discover_tests(dispatch_tests_sanitized TEST_PREFIX "sanitized." DISCOVERY_TIMEOUT 60)

# A second executable from the same host sources around a small test page,
# for the end-to-end checks of the bridge and the media path.
set(VELVOR_TEST_PAGE_DIR ${CMAKE_BINARY_DIR}/testpage)
set(VELVOR_TEST_PAGE_STAMP ${CMAKE_BINARY_DIR}/testpage.stamp)
add_custom_command(
  OUTPUT ${VELVOR_TEST_PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELVOR_TEST_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/tests/e2e/hostpage ${VELVOR_TEST_PAGE_DIR}
  COMMAND ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4
          -c:a libmp3lame -b:a 96k ${VELVOR_TEST_PAGE_DIR}/tone.mp3
  COMMAND ${CMAKE_COMMAND} -E touch ${VELVOR_TEST_PAGE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/hostpage/index.html ${CMAKE_SOURCE_DIR}/tests/e2e/hostpage/frame.html
          ${CMAKE_SOURCE_DIR}/tests/e2e/hostpage/assets/test.js
  COMMENT "Preparing the host test page"
  VERBATIM)
velvor_executable(velvor-testpage ${VELVOR_TEST_PAGE_DIR} ${VELVOR_TEST_PAGE_STAMP})
