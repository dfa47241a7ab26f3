# What `cmake --install` puts where, in the freedesktop places under the prefix, and the Debian
# package `cpack -G DEB` makes of it. The program finds its shipped files from its own place
# (ShippedResourceFolder, InstalledLibraryPath), so the tree works under any prefix; the
# program's own targets say where they go beside their definitions.

# The shipped files the program copies into a new data folder or reads in place; the icons,
# cursors and tree pictures are built into the program, the desktop files go below.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/res/ DESTINATION ${VEXAL_INSTALL_DATADIR}
  PATTERN icons EXCLUDE PATTERN cursors EXCLUDE PATTERN linux EXCLUDE PATTERN TreeOptions.png EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/res/linux/vexal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The man page names the shipped folder of this installation, whose prefix is known only when
# installing (`cmake --install --prefix`, the package's /usr): the page is written then,
# gzip-compressed as Debian keeps man pages, and so is the package's change log.
set(VEXAL_PACKAGE_MAINTAINER "Vexal developers <vexal@example.com>")
configure_file(${CMAKE_SOURCE_DIR}/res/linux/changelog.in ${CMAKE_BINARY_DIR}/linux/changelog @ONLY)
install(CODE "
  set(VEXAL_GZIP_PAGES
    \"${CMAKE_SOURCE_DIR}/res/linux/vexal.1|${CMAKE_INSTALL_MANDIR}/man1/vexal.1.gz\"
    \"${CMAKE_BINARY_DIR}/linux/changelog|share/doc/vexal/changelog.gz\")
  set(VEXAL_SHARE_SUBDIR \"${VEXAL_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/VexalInstallPages.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/res/linux/copyright DESTINATION share/doc/vexal)
install(FILES ${CMAKE_SOURCE_DIR}/res/linux/vexal.lintian-overrides
  DESTINATION share/lintian/overrides RENAME vexal)
foreach(size 16 32 48 64)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/vexal-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vexal.png)
endforeach()

set(CPACK_PACKAGE_NAME vexal)
set(CPACK_PACKAGE_VENDOR "Vexal")
set(CPACK_PACKAGE_CONTACT "${VEXAL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal client for Chinese text-mode BBS sites")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's files are installed with the prefix they will have (/usr) below a staging
# folder (DESTDIR), so that what names the prefix (the man page) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries' packages come from the binaries themselves; what no binary links names itself:
# the Chinese faces the terminal draws with, curl (opened when a web service is first used),
# plink for SSH sites, xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei | fonts-noto-cjk, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "putty-tools, xdg-utils, qt6-image-formats-plugins")
# Lines of the long description stay within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "An address book of BBS sites and one session window per connection (telnet,\n proxies, IPv6, SSH through plink), each a colour GBK terminal that knows the\n BBS it talks to.")
include(CPack)
