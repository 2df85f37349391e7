# The Debian package (make deb): what `cmake --install` puts in place, under
# /usr. Its dependencies are the packages of the libraries the executable
# links, as dpkg-shlibdeps finds them, plus the GStreamer plugins that the web
# view loads at run time to decode the music (MP3: -good, its parser: -base).
include(GNUInstallDirs)

# Documents made at build time: the manual page and the AppStream data from the
# command-line tables, both dated by the newest changelog entry.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/docgen ${CMAKE_BINARY_DIR}/tools/docgen)

set(VELVOR_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VELVOR_PACKAGE_FILES_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VELVOR_SUMMARY "real-time audiovisual show: a flight over a city at sunset")

# The package's changelog names its version, the project's version and a
# package revision ("velvor (0.1.0-1) unstable; ..."), and dates it
# (" -- NAME <MAIL>  Thu, 17 Dec 2026 12:00:00 +0000"). The revision makes the
# package non-native, whose changelog is changelog.Debian.gz.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELVOR_PACKAGING_DIR}/changelog)
file(STRINGS ${VELVOR_PACKAGING_DIR}/changelog VELVOR_CHANGELOG_TOP LIMIT_COUNT 1)
file(STRINGS ${VELVOR_PACKAGING_DIR}/changelog VELVOR_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT VELVOR_CHANGELOG_TOP MATCHES "^velvor \\(([^)-]+)-([0-9]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the newest changelog entry is not version ${PROJECT_VERSION}-N: ${VELVOR_CHANGELOG_TOP}")
endif()
set(VELVOR_PACKAGE_RELEASE ${CMAKE_MATCH_2})
if(NOT VELVOR_CHANGELOG_TRAILER MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "no date in the changelog's trailer line: ${VELVOR_CHANGELOG_TRAILER}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
set(VELVOR_RELEASE_DATE ${year}-${month}-${day})

set(VELVOR_MAN_PAGE ${VELVOR_PACKAGE_FILES_DIR}/velvor.1)
set(VELVOR_METAINFO ${VELVOR_PACKAGE_FILES_DIR}/org.orbek.velvor.metainfo.xml)
set(VELVOR_CHANGELOG_GZ ${VELVOR_PACKAGE_FILES_DIR}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${VELVOR_MAN_PAGE} ${VELVOR_MAN_PAGE}.gz
  COMMAND docgen manpage ${VELVOR_MAN_PAGE} ${PROJECT_VERSION} ${VELVOR_RELEASE_DATE} ${VELVOR_SUMMARY}
  COMMAND gzip -9n -c ${VELVOR_MAN_PAGE} > ${VELVOR_MAN_PAGE}.gz
  DEPENDS docgen
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_command(
  OUTPUT ${VELVOR_METAINFO}
  COMMAND docgen metainfo ${VELVOR_PACKAGING_DIR}/org.orbek.velvor.metainfo.xml.in ${VELVOR_METAINFO}
          ${PROJECT_VERSION} ${VELVOR_RELEASE_DATE}
  DEPENDS docgen ${VELVOR_PACKAGING_DIR}/org.orbek.velvor.metainfo.xml.in
  COMMENT "Writing the AppStream data"
  VERBATIM)
add_custom_command(
  OUTPUT ${VELVOR_CHANGELOG_GZ}
  COMMAND gzip -9n -c ${VELVOR_PACKAGING_DIR}/changelog > ${VELVOR_CHANGELOG_GZ}
  DEPENDS ${VELVOR_PACKAGING_DIR}/changelog
  VERBATIM)

# Everything the package holds, and nothing else: `make deb` builds this
# target, not the tests, benchmarks or the fuzz target.
add_custom_target(package_contents ALL
  DEPENDS ${VELVOR_MAN_PAGE}.gz ${VELVOR_METAINFO} ${VELVOR_CHANGELOG_GZ})
add_dependencies(package_contents velvor page_media)

install(FILES ${VELVOR_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELVOR_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELVOR_PACKAGING_DIR}/copyright ${VELVOR_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VELVOR_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velvor)
# A stripped install (cpack strips) also drops the sections Debian's tools drop.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velvor\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELVOR_PACKAGE_RELEASE})
set(CPACK_PACKAGE_VENDOR Orbek)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VELVOR_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
  "A 60-second camera flight at sunset over a procedurally generated city, to\nmusic, rendered live with WebGL 2 in a web view and played over and over,\nfull screen or in a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "velvor team <team@velvor.orbek.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velvor.orbek.org/)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

add_test(NAME deb_package_test COMMAND ${CMAKE_SOURCE_DIR}/tests/package/debPackage_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(deb_package_test PROPERTIES TIMEOUT 900)
