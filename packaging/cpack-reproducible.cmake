# Packages that depend on their contents alone: the source date for every file, fixed modes, UTC.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_PORTPRIME_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC)
# The control files and the data's directories by fixed modes, never the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Zips and Debian packages rewritten once made: no owner, one date, fixed modes (normalise_package.py).
set(CPACK_POST_BUILD_SCRIPTS ${CPACK_PORTPRIME_SOURCE_DIR}/packaging/normalise-packages.cmake)
