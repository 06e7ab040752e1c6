# Install rules, man pages, and the two packages: a Debian package and a DOS archive.
set(PORTPRIME_MAN_DIR ${CMAKE_BINARY_DIR}/man)
foreach(page portprime1 keycodes)
    configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PORTPRIME_MAN_DIR}/man1/${page}.1 @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/man/portprime2.1 ${PORTPRIME_MAN_DIR}/man1/portprime2.1 COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.TXT.in ${CMAKE_BINARY_DIR}/README.TXT
    @ONLY NEWLINE_STYLE DOS)

install(TARGETS portprime1 portprime2 keycodes
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(DIRECTORY ${PORTPRIME_MAN_DIR}/man1
    DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

if(PORTPRIME_BUILD_DOS)
    set(PORTPRIME_COM_FILES ${PORTPRIME_DOS_DIR}/PORTPRM1.COM ${PORTPRIME_DOS_DIR}/PORTPRM2.COM
        ${PORTPRIME_DOS_DIR}/KEYCODES.COM)
    install(FILES ${PORTPRIME_COM_FILES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/portprime/dos COMPONENT programs)
    # The DOS archive: the programs and README.TXT at its top, 8.3 names.
    install(FILES ${PORTPRIME_COM_FILES} ${CMAKE_BINARY_DIR}/README.TXT
        DESTINATION . COMPONENT dosarchive EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME portprime)
set(CPACK_PACKAGE_VENDOR "portprime developers")
set(CPACK_PACKAGE_CONTACT "portprime developers <portprime@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prime a serial port: 9600 8N1, then one 0xFF")
set(CPACK_PACKAGE_DESCRIPTION "portprime1 and portprime2 make COM1 or COM2 ready for a device
that must be woken before use: they set the line to 9600 baud 8N1 and send
one 0xFF. The DOS versions of the programs are included.")
set(CPACK_GENERATOR "DEB;ZIP")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-per-generator.cmake)
include(CPack)
