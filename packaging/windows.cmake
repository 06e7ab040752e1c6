# Install rules and the Windows zip: the programs, README.TXT and LICENSE.TXT with CR LF line ends, SHA256SUMS; each program's version resource.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
include(${PROJECT_SOURCE_DIR}/packaging/reproducible.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/ProgramTexts.cmake)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(PORTPRIME_WINDOWS_ARCH x64)
    set(PORTPRIME_WINDOWS_NEEDS "64-bit Windows")
else()
    set(PORTPRIME_WINDOWS_ARCH x86)
    set(PORTPRIME_WINDOWS_NEEDS "Windows, 32- or 64-bit")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.TXT.in ${CMAKE_BINARY_DIR}/README.TXT
    @ONLY NEWLINE_STYLE DOS)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.TXT @ONLY NEWLINE_STYLE DOS)
install(TARGETS ${PORTPRIME_NATIVE_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.TXT ${CMAKE_BINARY_DIR}/LICENSE.TXT DESTINATION .)

# Each program's version resource, from its row: what it primes, or what the key viewer shows.
enable_language(RC)
include(${PROJECT_SOURCE_DIR}/packaging/identity.cmake)
foreach(program ${PORTPRIME_NATIVE_PROGRAMS})
    if(DEFINED PORTPRIME_${program}_PORT)
        math(EXPR com "${PORTPRIME_${program}_PORT} + 1")
        set(PORTPRIME_RC_DESCRIPTION "Primes COM${com}: 9600 baud, no parity, 1 stop bit, 8 data bits, then one 0xFF")
    else()
        set(PORTPRIME_RC_DESCRIPTION "Shows the PC BIOS codes of the keys pressed")
    endif()
    set(PORTPRIME_RC_PROGRAM ${program})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${CMAKE_BINARY_DIR}/version/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/version/${program}.rc)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${PORTPRIME_WINDOWS_ARCH}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-reproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/sha256sums.cmake)
include(CPack)
