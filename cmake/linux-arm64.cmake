# The Linux programs for 64-bit ARM (Debian arm64), by Debian's aarch64 cross compiler; run here under qemu-user.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_LINUX_TRIPLET aarch64-linux-gnu)
set(PORTPRIME_LINUX_PROCESSOR aarch64)
set(PORTPRIME_DEBIAN_ARCH arm64)
set(PORTPRIME_LINUX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
