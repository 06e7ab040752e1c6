# The Linux programs for i386 (32-bit x86), by Debian's i686 cross compiler; an x86-64 machine runs them as they are.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_LINUX_TRIPLET i686-linux-gnu)
set(PORTPRIME_LINUX_PROCESSOR i686)
set(PORTPRIME_DEBIAN_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
