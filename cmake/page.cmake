# Builds the page with Vite into dist/. The stamp stands for the whole output
# (its file names carry content hashes).
file(GLOB_RECURSE VELVOR_PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/page/*.ts ${CMAKE_SOURCE_DIR}/page/*.html
  ${CMAKE_SOURCE_DIR}/page/*.css ${CMAKE_SOURCE_DIR}/page/*.glsl
  ${CMAKE_SOURCE_DIR}/page/public/*)
list(FILTER VELVOR_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

set(VELVOR_PAGE_STAMP ${CMAKE_BINARY_DIR}/page.stamp)
set(VELVOR_PAGE_DEPENDS)
if(TARGET page_media)
  list(APPEND VELVOR_PAGE_DEPENDS page_media)
endif()

add_custom_command(
  OUTPUT ${VELVOR_PAGE_STAMP}
  COMMAND npm run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${VELVOR_PAGE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${VELVOR_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/package.json
          ${CMAKE_SOURCE_DIR}/vite.config.ts ${CMAKE_SOURCE_DIR}/tsconfig.json
          ${VELVOR_PAGE_DEPENDS}
  COMMENT "Building the page into dist/"
  VERBATIM)
add_custom_target(page ALL DEPENDS ${VELVOR_PAGE_STAMP})
