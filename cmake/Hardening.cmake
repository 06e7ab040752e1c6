# The distribution's hardening, as dpkg-buildflags gives it with hardening=+all, for the optimised builds:
# fortified C library calls, stack protector, position-independent programs,
# RELRO with immediate binding.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
option(PORTPRIME_HARDENING "Harden the optimised native Linux programs as Debian's buildflags do" ON)
if(PORTPRIME_HARDENING)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_definitions($<${optimised}:_FORTIFY_SOURCE=2>)
    add_compile_options($<${optimised}:-fstack-protector-strong> -Wdate-time -Wformat -Werror=format-security)
    add_link_options($<${optimised}:LINKER:-z,relro> $<${optimised}:LINKER:-z,now>)
    if(NOT PORTPRIME_STATIC)
        include(CheckPIESupported)
        check_pie_supported()
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    endif()
endif()
