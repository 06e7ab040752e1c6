# Install rules and the Windows zip: the three programs and a README.TXT with CR LF line ends.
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
install(TARGETS ${PORTPRIME_NATIVE_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.TXT DESTINATION .)

set(CPACK_PACKAGE_NAME portprime)
set(CPACK_PACKAGE_VENDOR "The portprime developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prime a PC serial port: 9600 8N1, then one 0xFF")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${PORTPRIME_WINDOWS_ARCH}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-reproducible.cmake)
include(CPack)
