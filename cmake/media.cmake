# Media generated from source: the sky image and the music into page/public/
# (Vite copies them into dist/), the icons and the host's window icon. Each
# output depends on its generator, so nothing is rebuilt when no generator
# changed.
include(GNUInstallDirs)

get_filename_component(VELVOR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VELVOR_PUBLIC_DIR ${VELVOR_SOURCE_ROOT}/page/public)
set(VELVOR_SKY_FILE ${VELVOR_PUBLIC_DIR}/belfast_sunset_puresky_2k.hdr)

add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/skygen ${CMAKE_BINARY_DIR}/tools/skygen)

add_custom_command(
  OUTPUT ${VELVOR_SKY_FILE}
  COMMAND skygen ${VELVOR_SKY_FILE}
  DEPENDS skygen
  COMMENT "Rendering the sunset sky into page/public/"
  VERBATIM)

add_custom_target(page_media ALL DEPENDS ${VELVOR_SKY_FILE})
