# Passes only if a program exits 0 and writes exactly EXPECT to stdout (CTest's
# PASS_REGULAR_EXPRESSION would ignore the exit status).
# cmake -DEMULATOR=<runner> -DPROGRAM=<file> -DEXPECT=<text> -P expect_output.cmake [-- ARG...]
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(args "")
set(past_separator OFF)
foreach(i RANGE ${CMAKE_ARGC})
    if(past_separator AND DEFINED CMAKE_ARGV${i})
        list(APPEND args "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(past_separator ON)
    endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
if(NOT out STREQUAL EXPECT)
    message(FATAL_ERROR "${PROGRAM} wrote [${out}], not [${EXPECT}]")
endif()
