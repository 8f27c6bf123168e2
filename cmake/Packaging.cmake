# `cpack` (from the build tree) makes a .deb that pulls in, from Debian's archive, the libraries
# the programs link against (found by dpkg-shlibdeps) and the Qt plugins they load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scanlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first Debian revision of this version: scanlet_1.1.0-1_amd64.deb.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(SCANLET_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_VENDOR "The Scanlet team")
set(CPACK_PACKAGE_CONTACT "The Scanlet team <scanlet@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download the barcodes of a Symbol CS1504 pocket scanner")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Scanlet downloads the barcodes stored in a Symbol CS1504 pocket scanner\n"
  "through its serial or USB-serial cradle into a database table, erases the\n"
  "scanner's memory, reads and sets its clock, lets the user browse and edit\n"
  "the rows, and produces a barcode report and two exports. It comes with\n"
  "command-line tools, a doctor for the serial line and a virtual scanner for\n"
  "trying it without hardware.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SCANLET_PRODUCT_WEB_ADDRESS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins are loaded, not linked, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, fonts-liberation, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
# The programs know their data folders by the prefix they were built for.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packages are laid out under ${CMAKE_INSTALL_PREFIX}; configure with "
                 "-DCMAKE_INSTALL_PREFIX=/usr for a .deb that follows Debian's layout.")
endif()
set(CPACK_STRIP_FILES ON)

# What Debian wants in /usr/share/doc/scanlet: the copyright in its machine-readable form and the
# package's changelog, compressed as dpkg keeps it.
install(FILES share/debian/copyright DESTINATION ${SCANLET_DOC_DIR})
execute_process(COMMAND date -u -R -d "${SCANLET_RELEASE_DATE} 12:00" OUTPUT_VARIABLE SCANLET_DEB_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
configure_file(share/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND gzip -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(scanlet_deb_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${SCANLET_DOC_DIR})
# What lintian is told to let pass, each with its reason.
install(FILES share/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME scanlet)
include(CPack)
