# The Debian package: `cmake --build build --target package` makes dravik_VERSION_ARCH.deb with CPack,
# from what cmake/Install.cmake installs, stripped, with dependencies computed from the libraries.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "floppy disk imaging at the level of tracks and sectors")
set(CPACK_PACKAGE_DESCRIPTION [[
Dravik reads a whole floppy into an image with per-sector retry, logging
every bad sector, and writes images back onto a floppy. It opens raw sector
dumps, compressed track images and two header-prefixed formats, lists their
FAT12 tree with long file names, shows the boot-sector parameters, and
extracts every file and folder with its attributes and times.

The package holds the window, dravik, and the command-line program for
scripts, dravik-cli.]])

set(DRAVIK_MAINTAINER "Dravik maintainers <maintainers@users.noreply.c-seed-e19fbab9.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DRAVIK_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The MIME type needs the shared MIME database; the databases of MIME types, desktop entries,
# icons and manual pages are brought up to date by the file triggers of the packages that own them.
# The window cannot start without Qt's platform plugins, which libqt6gui6 only recommends; its
# Chinese needs a CJK font, and Qt's own dialogs speak Chinese with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "shared-mime-info, desktop-file-utils, qt6-translations-l10n, fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
