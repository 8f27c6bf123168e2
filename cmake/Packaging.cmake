# `cpack` (from the build tree) makes a .deb that pulls in, from Debian's archive, the libraries
# the programs link against (found by dpkg-shlibdeps) and the Qt plugins they load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scanlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Scanlet team")
set(CPACK_PACKAGE_CONTACT "The Scanlet team <scanlet@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download the barcodes of a Symbol CS1504 pocket scanner")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Scanlet downloads the barcodes stored in a Symbol CS1504 pocket scanner through its serial\n"
  "or USB-serial cradle into a database table, erases the scanner's memory, reads and sets its\n"
  "clock, lets the user browse and edit the rows, and produces a barcode report and two exports.\n"
  "It comes with command-line tools and a virtual scanner for trying it without hardware.")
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
include(CPack)
