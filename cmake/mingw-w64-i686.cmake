# Cross-builds the Windows programs for 32-bit x86 (i686) with mingw-w64; runs them under wine32.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
