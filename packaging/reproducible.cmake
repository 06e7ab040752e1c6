# What the package configs need to make the same packages on every build (packaging/cpack-reproducible.cmake).
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
include(${PROJECT_SOURCE_DIR}/cmake/SourceDate.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_PORTPRIME_SOURCE_DATE_EPOCH ${PORTPRIME_SOURCE_DATE_EPOCH})
set(CPACK_PORTPRIME_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PORTPRIME_PYTHON ${Python3_EXECUTABLE})
