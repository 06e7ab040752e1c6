# The Linux programs for 32-bit ARM with hardware floating point (Debian armhf); run here under qemu-user.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_LINUX_TRIPLET arm-linux-gnueabihf)
set(PORTPRIME_LINUX_PROCESSOR armv7l)
set(PORTPRIME_DEBIAN_ARCH armhf)
set(PORTPRIME_LINUX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
