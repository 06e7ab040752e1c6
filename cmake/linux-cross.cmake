# The Linux programs cross-built by Debian's cross compiler for PORTPRIME_LINUX_TRIPLET,
# with that architecture's multiarch libraries; set by cmake/linux-<arch>.cmake.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PORTPRIME_LINUX_PROCESSOR})
set(CMAKE_CXX_COMPILER ${PORTPRIME_LINUX_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${PORTPRIME_LINUX_TRIPLET}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${PORTPRIME_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${PORTPRIME_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The target's own .pc files, never this machine's: pkg-config named for the triplet.
set(PKG_CONFIG_EXECUTABLE ${PORTPRIME_LINUX_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
# GoogleTest from its sources (Debian's googletest): no build of it for the target is installed.
set(PORTPRIME_GTEST_SOURCE /usr/src/googletest)
# A machine of another architecture runs the programs under qemu-user, named
# here: no binfmt handler is registered. The target's loader and libraries are
# the multiarch ones (libc6:<arch>), where qemu-user finds them by their paths.
if(PORTPRIME_LINUX_QEMU)
    find_program(PORTPRIME_QEMU_USER ${PORTPRIME_LINUX_QEMU})
    if(PORTPRIME_QEMU_USER)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PORTPRIME_QEMU_USER})
    endif()
endif()
