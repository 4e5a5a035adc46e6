# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# `make package`: a Debian package of what `cmake --install` puts in, built by CPack.
set(HALVORY_MAINTAINER "Halvory maintainers <halvory@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvory)
set(CPACK_PACKAGE_VENDOR "The Halvory developers")
set(CPACK_PACKAGE_CONTACT "${HALVORY_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray utility that watches free disk space and wins it back")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Halvory watches the free space of the file system that holds the home
folder from the system tray. The tray icon shows the state at a glance;
its menu shows free and total space and both warning thresholds.
.
When the free space falls below a threshold, a desktop notification
appears. A click on it opens the cleanup window, which measures caches,
logs and the Trash, lets the user tick what may go, and reports the
space won.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # halvory_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/halvory/halvory)
# The libraries come from dpkg-shlibdeps; what is loaded at run time without being linked is
# named here: Qt's X11 platform plugin and the icon theme the application icon belongs to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, hicolor-icon-theme")
# gio empties the Trash the way file managers do; a disk-usage tool answers "Manage storage";
# the colour emoji font draws the emoji that warning titles begin with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "baobab | filelight")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
