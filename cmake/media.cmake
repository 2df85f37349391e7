# Media generated from source: the sky image, the environment maps computed
# from it, the music and the favicon into page/public/ (Vite copies them into
# dist/), the host's window icon as C++ source, and the desktop icon theme.
# Each output depends on its generator (and the environment maps on the sky),
# so nothing is regenerated while the generators and their inputs stay the same.
include(GNUInstallDirs)

get_filename_component(VELVOR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VELVOR_PUBLIC_DIR ${VELVOR_SOURCE_ROOT}/page/public)
set(VELVOR_SKY_FILE ${VELVOR_PUBLIC_DIR}/belfast_sunset_puresky_2k.hdr)
set(VELVOR_IRRADIANCE_FILE ${VELVOR_PUBLIC_DIR}/irradiance.bin)
set(VELVOR_BRDF_FILE ${VELVOR_PUBLIC_DIR}/brdf.bin)
set(VELVOR_PREFILTER_FILE ${VELVOR_PUBLIC_DIR}/prefilter.bin)
set(VELVOR_MUSIC_FILE ${VELVOR_PUBLIC_DIR}/deduv.mp3)
set(VELVOR_FAVICON_FILE ${VELVOR_PUBLIC_DIR}/favicon.ico)
set(VELVOR_FONT_FILE ${VELVOR_PUBLIC_DIR}/astrolyt.ttf)
set(VELVOR_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(VELVOR_ICON_SIZES 16 24 32 48 64 128 256)
set(VELVOR_WINDOW_ICON_SOURCE ${VELVOR_GENERATED_DIR}/windowIcon.cpp)

add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/skygen ${CMAKE_BINARY_DIR}/tools/skygen)
add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/envgen ${CMAKE_BINARY_DIR}/tools/envgen)
add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/musicgen ${CMAKE_BINARY_DIR}/tools/musicgen)
add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/icongen ${CMAKE_BINARY_DIR}/tools/icongen)
add_subdirectory(${VELVOR_SOURCE_ROOT}/tools/fonts ${CMAKE_BINARY_DIR}/tools/fonts)

add_custom_command(
  OUTPUT ${VELVOR_SKY_FILE}
  COMMAND skygen ${VELVOR_SKY_FILE}
  DEPENDS skygen
  COMMENT "Rendering the sunset sky into page/public/"
  VERBATIM)

# About a minute of CPU on two cores; its progress shows on the terminal.
add_custom_command(
  OUTPUT ${VELVOR_IRRADIANCE_FILE} ${VELVOR_BRDF_FILE} ${VELVOR_PREFILTER_FILE}
  COMMAND envgen ${VELVOR_SKY_FILE} ${VELVOR_IRRADIANCE_FILE} ${VELVOR_BRDF_FILE} ${VELVOR_PREFILTER_FILE}
  DEPENDS envgen ${VELVOR_SKY_FILE}
  COMMENT "Computing the irradiance cube, the BRDF table and the prefiltered atlas from the sky into page/public/"
  USES_TERMINAL
  VERBATIM)

add_custom_command(
  OUTPUT ${VELVOR_MUSIC_FILE}
  COMMAND musicgen ${VELVOR_MUSIC_FILE}
  DEPENDS musicgen
  COMMENT "Rendering and encoding the music into page/public/"
  VERBATIM)

set(VELVOR_ICON_FILES)
foreach(size IN LISTS VELVOR_ICON_SIZES)
  list(APPEND VELVOR_ICON_FILES ${VELVOR_ICON_DIR}/velvor-${size}.png)
endforeach()
list(APPEND VELVOR_ICON_FILES ${VELVOR_ICON_DIR}/velvor.svg)
add_custom_command(
  OUTPUT ${VELVOR_FAVICON_FILE} ${VELVOR_WINDOW_ICON_SOURCE} ${VELVOR_ICON_FILES}
  COMMAND icongen ${VELVOR_FAVICON_FILE} ${VELVOR_WINDOW_ICON_SOURCE} ${VELVOR_ICON_DIR}
  DEPENDS icongen
  COMMENT "Drawing the favicon, the window icon and the theme icons"
  VERBATIM)

add_custom_target(page_media ALL
  DEPENDS ${VELVOR_SKY_FILE} ${VELVOR_IRRADIANCE_FILE} ${VELVOR_BRDF_FILE} ${VELVOR_PREFILTER_FILE} ${VELVOR_MUSIC_FILE} ${VELVOR_FAVICON_FILE}
          ${VELVOR_WINDOW_ICON_SOURCE} ${VELVOR_ICON_FILES})

# The generated window icon, linked as the host links it.
add_executable(window_icon_test
  ${VELVOR_SOURCE_ROOT}/tools/icongen/windowIcon_test.cpp ${VELVOR_WINDOW_ICON_SOURCE})
target_link_libraries(window_icon_test PRIVATE velvor_icon GTest::gtest_main)
add_test(NAME window_icon_test COMMAND window_icon_test)

# Desktop entry and icon theme, installed with the program (the font's licence
# is in the package's copyright file).
foreach(size IN LISTS VELVOR_ICON_SIZES)
  install(FILES ${VELVOR_ICON_DIR}/velvor-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velvor.png)
endforeach()
install(FILES ${VELVOR_ICON_DIR}/velvor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VELVOR_SOURCE_ROOT}/tools/icongen/velvor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
