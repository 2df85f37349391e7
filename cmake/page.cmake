# Builds the page with Vite into dist/. The stamp stands for the whole output
# (its file names carry content hashes).
file(GLOB_RECURSE VELVOR_PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/page/*.ts ${CMAKE_SOURCE_DIR}/page/*.html
  ${CMAKE_SOURCE_DIR}/page/*.css ${CMAKE_SOURCE_DIR}/page/*.glsl
  ${CMAKE_SOURCE_DIR}/page/public/*)
list(FILTER VELVOR_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

set(VELVOR_PAGE_STAMP ${CMAKE_BINARY_DIR}/page.stamp)

add_custom_command(
  OUTPUT ${VELVOR_PAGE_STAMP}
  COMMAND npm run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${VELVOR_PAGE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${VELVOR_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/package.json
          ${CMAKE_SOURCE_DIR}/vite.config.ts ${CMAKE_SOURCE_DIR}/tsconfig.json
          page_media
  COMMENT "Building the page into dist/"
  VERBATIM)
add_custom_target(page ALL DEPENDS ${VELVOR_PAGE_STAMP})

# The show as a static web page (make web): the built page copied to
# <build>/web/, again whenever the page changes. Every address in it is
# relative, so any web server can serve the folder, at any path.
set(VELVOR_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(VELVOR_WEB_STAMP ${CMAKE_BINARY_DIR}/web.stamp)
add_custom_command(
  OUTPUT ${VELVOR_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELVOR_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/dist ${VELVOR_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${VELVOR_WEB_STAMP}
  DEPENDS ${VELVOR_PAGE_STAMP}
  COMMENT "Copying the page into ${VELVOR_WEB_DIR}"
  VERBATIM)
add_custom_target(web ALL DEPENDS ${VELVOR_WEB_STAMP})
