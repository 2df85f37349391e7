pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

set(VELVOR_WARNINGS -Wall -Wextra -Wpedantic)
# Hardened as Debian builds its packages: checked libc calls, a stack guard,
# and a relocation table bound at start and then read-only.
set(VELVOR_HARDENING $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
set(VELVOR_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)

# velvor_embed_script(<.js file> <qualified function> <output variable>):
# scripts are kept as .js files and compiled in as the text a function returns.
function(velvor_embed_script input function output)
  string(REGEX REPLACE "^.*::" "" name ${function})
  set(source ${VELVOR_GENERATED_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${input} -DOUTPUT=${source} -DFUNCTION=${function}
            -P ${CMAKE_SOURCE_DIR}/cmake/embedText.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${input} ${CMAKE_SOURCE_DIR}/cmake/embedText.cmake
    VERBATIM)
  set(${output} ${source} PARENT_SCOPE)
endfunction()

velvor_embed_script(src/lib/bridge.js velvor::bridgeScriptTemplate VELVOR_BRIDGE_SOURCE)
velvor_embed_script(src/shell/bridgeRelay.js velvor::bridgeRelayScript VELVOR_RELAY_SOURCE)
velvor_embed_script(src/shell/pageBridge.js velvor::pageBridgeScript VELVOR_PAGE_BRIDGE_SOURCE)
velvor_embed_script(src/shell/mediaFromBlob.js velvor::mediaFromBlobScript VELVOR_MEDIA_SOURCE)

# The host's logic, with the bridge template and the window icon (generated
# with the other media) compiled in.
include(src/lib/library.cmake)
velvor_host_library(velvor_lib ${VELVOR_BRIDGE_SOURCE} ${VELVOR_WINDOW_ICON_SOURCE})
target_compile_options(velvor_lib PRIVATE ${VELVOR_WARNINGS} ${VELVOR_HARDENING})

add_library(velvor_shell STATIC src/shell/linuxBackend.cpp src/shell/processExit.cpp src/shell/webProcessThreads.cpp
  ${VELVOR_RELAY_SOURCE} ${VELVOR_PAGE_BRIDGE_SOURCE} ${VELVOR_MEDIA_SOURCE})
target_include_directories(velvor_shell PUBLIC ${CMAKE_SOURCE_DIR}/src/shell)
target_link_libraries(velvor_shell PUBLIC velvor_lib PkgConfig::GTK3 PkgConfig::WEBKIT)
target_compile_options(velvor_shell PRIVATE ${VELVOR_WARNINGS} ${VELVOR_HARDENING})

# The version and source revision that --version reports, looked up on every
# build; sources without a checkout may name theirs with VELVOR_SOURCE_REVISION.
set(VELVOR_SOURCE_REVISION "" CACHE STRING "source revision to report when the sources are no git checkout")
set(VELVOR_BUILD_INFO_SOURCE ${VELVOR_GENERATED_DIR}/buildInfo.cpp)
add_custom_target(build_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${VELVOR_BUILD_INFO_SOURCE}
          -DVERSION=${PROJECT_VERSION} -DREVISION=${VELVOR_SOURCE_REVISION}
          -P ${CMAKE_SOURCE_DIR}/cmake/buildInfo.cmake
  BYPRODUCTS ${VELVOR_BUILD_INFO_SOURCE}
  VERBATIM)
add_test(NAME source_revision_test COMMAND ${CMAKE_SOURCE_DIR}/tests/package/sourceRevision_test.sh ${CMAKE_SOURCE_DIR})

# velvor_executable(<name> <page dir> <stamp>): the host around one page.
function(velvor_executable name page_dir stamp)
  velvor_pack_page(${name} ${page_dir} ${stamp})
  add_executable(${name} src/main.cpp ${VELVOR_BUILD_INFO_SOURCE})
  add_dependencies(${name} build_info)
  target_link_libraries(${name} PRIVATE velvor_shell ${name}_page_store)
  target_compile_options(${name} PRIVATE ${VELVOR_WARNINGS} ${VELVOR_HARDENING})
  target_link_options(${name} PRIVATE ${VELVOR_HARDENING_LINK})
endfunction()

velvor_executable(velvor ${CMAKE_SOURCE_DIR}/dist ${VELVOR_PAGE_STAMP})
add_dependencies(velvor page)
install(TARGETS velvor RUNTIME DESTINATION bin)

include(tests/host/tests.cmake)
