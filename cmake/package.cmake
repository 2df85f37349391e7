# The Debian package (make deb): what `cmake --install` puts in place, under
# /usr. Its dependencies are the packages of the libraries the executable
# links, as dpkg-shlibdeps finds them, plus the GStreamer plugins that the web
# view loads at run time to decode the music (MP3: -good, its parser: -base).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orbek)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show: a flight over a city at sunset")
set(CPACK_PACKAGE_DESCRIPTION
  "A 60-second camera flight at sunset over a procedurally generated city, to\nmusic, rendered live with WebGL 2 in a web view and played over and over,\nfull screen or in a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Orbek)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

add_test(NAME deb_package_test COMMAND ${CMAKE_SOURCE_DIR}/tests/package/debPackage_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(deb_package_test PROPERTIES TIMEOUT 900)
