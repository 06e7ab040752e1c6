# Install rules, man pages, the systemd unit, and the two packages: a Debian package and a DOS archive.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
include(${PROJECT_SOURCE_DIR}/packaging/reproducible.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/ManText.cmake)
set(PORTPRIME_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/portprime) # Debian's place, whatever the project name
# The others' pages, links to the first one's: as they are, and to its compressed page.
set(man_links "")
set(man_gz_links "")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compressed)
foreach(program ${PORTPRIME_MAN_LINKS})
    file(CREATE_LINK ${PORTPRIME_FIRST_PROGRAM}.1.gz ${CMAKE_BINARY_DIR}/compressed/${program}.1.gz SYMBOLIC)
    list(APPEND man_links ${PORTPRIME_MAN_DIR}/man1/${program}.1)
    list(APPEND man_gz_links ${CMAKE_BINARY_DIR}/compressed/${program}.1.gz)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.TXT.in ${CMAKE_BINARY_DIR}/README.TXT
    @ONLY NEWLINE_STYLE DOS)
# The package's maintainer is whoever builds it for a distribution. The
# project itself has no mail address to give: its default names one in
# .invalid, the domain reserved (RFC 2606) for names that never resolve, so
# that the fields are well formed and no mail can go astray.
set(PORTPRIME_DEB_MAINTAINER "The portprime developers <portprime@packages.invalid>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)

# In the Debian package, man pages and the changelog go in compressed, as
# Debian policy has them; -n keeps the name and time out, so the package is
# the same on every build. A plain install (a packager's own, /usr/local)
# takes the pages as they are, for its own tools to compress.
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(file ${PORTPRIME_MAN_PAGES} ${CMAKE_BINARY_DIR}/changelog)
    get_filename_component(name ${file} NAME)
    set(gz ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
        COMMAND ${GZIP} -9n -c ${file} > ${gz}
        DEPENDS ${file})
    list(APPEND compressed ${gz})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
list(POP_BACK compressed changelog_gz)

# Components: programs, in every install and the package; manpages, the
# plain pages of every install but the package's; debian, what the Debian
# package alone carries (its pages compressed, the changelog, the copyright
# in Debian's format, lintian's overrides), left out of `cmake --install`.
install(TARGETS ${PORTPRIME_NATIVE_PROGRAMS}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES ${PORTPRIME_MAN_PAGES} ${man_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manpages)
install(FILES ${compressed} ${man_gz_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/SAFETY.md
    DESTINATION ${PORTPRIME_DOC_DIR} COMPONENT programs)
install(FILES ${changelog_gz} ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${PORTPRIME_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/portprime
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
# An example, not a rule: udev would act on it from its own folder, and it
# must first be given the adapter's ids (README).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-portprime.rules
    DESTINATION ${PORTPRIME_DOC_DIR}/examples COMPONENT programs)
# The unit primes with the first program of the table, on its port's variable.
set(PORTPRIME_UNIT_PROGRAM ${PORTPRIME_FIRST_PROGRAM})
set(PORTPRIME_UNIT_VARIABLE ${PORTPRIME_FIRST_VARIABLE})
# ExecStart names the program by the path it is installed at: the prefix is
# known only at install time (a package's, /usr, is not the build's).
install(CODE "
    set(PORTPRIME_UNIT_PROGRAM ${PORTPRIME_UNIT_PROGRAM})
    set(PORTPRIME_UNIT_VARIABLE ${PORTPRIME_UNIT_VARIABLE})
    set(PORTPRIME_UNIT_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${PORTPRIME_UNIT_PROGRAM}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/systemd/portprime@.service.in\"
        \"${CMAKE_BINARY_DIR}/unit/portprime@.service\" @ONLY)" COMPONENT programs)
# systemd's own folder for units (pkg-config) where the build is for its
# prefix, as a distribution's is (/lib/systemd/system on Debian 12); under the
# install prefix otherwise, so that `cmake --install --prefix` keeps to it.
find_package(PkgConfig QUIET)
set(unit_dir lib/systemd/system)
if(PKG_CONFIG_FOUND)
    pkg_get_variable(systemd_prefix systemd prefix)
    if(systemd_prefix AND systemd_prefix STREQUAL CMAKE_INSTALL_PREFIX)
        pkg_get_variable(unit_dir systemd systemdsystemunitdir)
    endif()
endif()
set(PORTPRIME_SYSTEMD_UNIT_DIR ${unit_dir} CACHE STRING "Where the systemd unit is installed")
install(FILES ${CMAKE_BINARY_DIR}/unit/portprime@.service
    DESTINATION ${PORTPRIME_SYSTEMD_UNIT_DIR} COMPONENT programs)

if(PORTPRIME_BUILD_DOS)
    set(PORTPRIME_COM_FILES "")
    foreach(program ${PORTPRIME_PROGRAMS})
        set(com ${PORTPRIME_${program}_DOS})
        list(APPEND PORTPRIME_COM_FILES ${PORTPRIME_DOS_DIR}/${com})
    endforeach()
    list(APPEND PORTPRIME_COM_FILES ${PORTPRIME_DOS_DIR}/KEYCODES.COM)
    # Data on Linux: programs for another system, not to be run here.
    install(FILES ${PORTPRIME_COM_FILES} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DESTINATION ${CMAKE_INSTALL_DATADIR}/portprime/dos COMPONENT programs)
    # The DOS archive, as a FreeDOS package: named in eight characters, with
    # APPINFO/<NAME>.LSM, the programs in BIN, the readme and the licence in
    # DOC/<NAME> and the source in SOURCE/<NAME>; 8.3 names, CR LF texts.
    set(PORTPRIME_DOS_PACKAGE PORTPRIM)
    set(PORTPRIME_LSM_DESCRIPTION "prime a PC serial port through the BIOS: 9600 8N1, then one FFh")
    set(PORTPRIME_LSM_SUMMARY "Each program sets its COM port to 9600 baud, no parity, 1 stop bit, 8 data bits and sends one FFh")
    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${PORTPRIME_SOURCE_DATE_EPOCH}) # the date the packages carry, not today's
    string(TIMESTAMP PORTPRIME_ENTERED_DATE "%Y-%m-%d" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    set(dos_package ${CMAKE_BINARY_DIR}/dos-package)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/portprim.lsm.in ${dos_package}/${PORTPRIME_DOS_PACKAGE}.LSM
        @ONLY NEWLINE_STYLE DOS)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${dos_package}/LICENSE.TXT @ONLY NEWLINE_STYLE DOS)
    # Made again whenever a file of the source changes (the list as configure found it; the
    # reproducibility check makes it afresh).
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/source_zip.py --list
        ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE source_files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" source_files "${source_files}")
    list(TRANSFORM source_files PREPEND ${PROJECT_SOURCE_DIR}/)
    add_custom_command(OUTPUT ${dos_package}/SOURCES.ZIP
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/source_zip.py ${PROJECT_SOURCE_DIR}
            ${dos_package}/SOURCES.ZIP ${PORTPRIME_SOURCE_DATE_EPOCH}
        DEPENDS ${source_files} VERBATIM)
    add_custom_target(dos_sources ALL DEPENDS ${dos_package}/SOURCES.ZIP)
    install(FILES ${dos_package}/${PORTPRIME_DOS_PACKAGE}.LSM DESTINATION APPINFO COMPONENT dosarchive EXCLUDE_FROM_ALL)
    install(FILES ${PORTPRIME_COM_FILES} DESTINATION BIN COMPONENT dosarchive EXCLUDE_FROM_ALL)
    install(FILES ${CMAKE_BINARY_DIR}/README.TXT ${dos_package}/LICENSE.TXT
        DESTINATION DOC/${PORTPRIME_DOS_PACKAGE} COMPONENT dosarchive EXCLUDE_FROM_ALL)
    install(FILES ${dos_package}/SOURCES.ZIP DESTINATION SOURCE/${PORTPRIME_DOS_PACKAGE}
        COMPONENT dosarchive EXCLUDE_FROM_ALL)
endif()

include(${PROJECT_SOURCE_DIR}/packaging/identity.cmake)
set(CPACK_PACKAGE_CONTACT "${PORTPRIME_DEB_MAINTAINER}")
set(names "")
set(ports "")
foreach(program ${PORTPRIME_PROGRAMS})
    set(port ${PORTPRIME_${program}_PORT})
    math(EXPR com "${port} + 1")
    list(APPEND names ${program})
    list(APPEND ports COM${com})
endforeach()
list(JOIN names ", " names)
list(JOIN ports ", " ports)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "Some serial devices must be woken or primed before anything talks to them.
${names} do that for the ports a PC calls
${ports}: each sets its port to 9600 baud,
no parity, one stop bit and eight data bits, sends the single byte 0xFF and
ends, whatever the device answers. The port is a real or USB serial device
named by an environment variable; the programs refuse the system console,
the user's own terminal and ports that another program holds. A systemd
template unit, enabled for a device, primes it whenever it appears: at boot
and at each plug-in; an example udev rule matches adapters by vendor and
product instead.
.
The package also holds portprime-keys, which shows the PC BIOS codes of the
keys pressed, and the same programs as DOS .COM files for any PC from the
8088 on.")
set(CPACK_GENERATOR "DEB;ZIP")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for its target (the toolchain file's Debian name),
# not for the machine that built it, which is what cpack would ask dpkg for.
if(PORTPRIME_DEBIAN_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PORTPRIME_DEBIAN_ARCH})
endif()
# Opened with dlopen when there is a terminal to clear, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libtinfo6")
set(CPACK_STRIP_FILES ON)
# systemd reloaded on install and removal; on purge, the instances enabled are disabled.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-per-generator.cmake)
include(CPack)
