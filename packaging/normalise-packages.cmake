# After cpack: each zip and Debian package it made rewritten by normalise_package.py.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
foreach(file ${CPACK_PACKAGE_FILES})
    if(file MATCHES "\\.(zip|deb)$")
        execute_process(COMMAND ${CPACK_PORTPRIME_PYTHON}
            ${CPACK_PORTPRIME_SOURCE_DIR}/packaging/normalise_package.py ${file} $ENV{SOURCE_DATE_EPOCH}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
