# What each package holds: the Debian package the Linux install, the zip the DOS archive.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
include(${CPACK_PORTPRIME_SOURCE_DIR}/packaging/cpack-reproducible.cmake)
if(CPACK_GENERATOR STREQUAL "DEB")
    # One package of the programs and what Debian alone wants (linux.cmake's components).
    set(CPACK_COMPONENTS_ALL programs debian)
    set(CPACK_COMPONENT_PROGRAMS_GROUP programs)
    set(CPACK_COMPONENT_DEBIAN_GROUP programs)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME portprime)
    set(CPACK_DEBIAN_PROGRAMS_FILE_NAME DEB-DEFAULT)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_COMPONENTS_ALL dosarchive)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    # As FreeDOS names a package's zip: the package's name, the version in its LSM file.
    set(CPACK_ARCHIVE_DOSARCHIVE_FILE_NAME portprim)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
