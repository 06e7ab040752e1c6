# Who the packages say they are, once for every platform's packaging: name, vendor, summary, copyright.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_VENDOR "The portprime developers")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "${PORTPRIME_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prime a PC serial port: 9600 8N1, then one 0xFF")
set(PORTPRIME_COPYRIGHT "Copyright 2026 ${PORTPRIME_VENDOR}. MIT License.")
