# The readmes' lists of programs, ports and variables, made from the program table (the man pages': ManText.cmake).
# Each is set for configure_file (@NAME@); nothing in the texts names a program by hand.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_README_DOS "")
set(PORTPRIME_README_WINDOWS "")
set(PORTPRIME_README_VARIABLES "")
list(LENGTH PORTPRIME_PROGRAMS count)
set(i 0)
foreach(program ${PORTPRIME_PROGRAMS})
    math(EXPR i "${i} + 1")
    set(com ${PORTPRIME_${program}_COM})
    if(i EQUAL 1)
        set(joiner "")
    elseif(i EQUAL count)
        set(joiner " or ")
    else()
        set(joiner ", ")
    endif()
    # The readmes have DOS line ends, which configure_file gives the template's lines alone.
    string(APPEND PORTPRIME_README_DOS "    ${PORTPRIME_${program}_DOS}  primes COM${com}: \"${PORTPRIME_${program}_MESSAGE}\"\r\n")
    string(APPEND PORTPRIME_README_WINDOWS "    ${program}.exe  primes COM${com}: \"${PORTPRIME_${program}_MESSAGE}\"\r\n")
    string(APPEND PORTPRIME_README_VARIABLES "${joiner}${PORTPRIME_${program}_VARIABLE}")
endforeach()
# The first program: the man page's name, the unit's program, the readmes' example.
list(GET PORTPRIME_PROGRAMS 0 PORTPRIME_FIRST_PROGRAM)
set(PORTPRIME_FIRST_VARIABLE ${PORTPRIME_${PORTPRIME_FIRST_PROGRAM}_VARIABLE})
string(REGEX REPLACE "[.].*" "" PORTPRIME_FIRST_DOS "${PORTPRIME_${PORTPRIME_FIRST_PROGRAM}_DOS}")
string(STRIP "${PORTPRIME_README_DOS}" PORTPRIME_README_DOS)
string(STRIP "${PORTPRIME_README_WINDOWS}" PORTPRIME_README_WINDOWS)
set(PORTPRIME_README_DOS "    ${PORTPRIME_README_DOS}")
set(PORTPRIME_README_WINDOWS "    ${PORTPRIME_README_WINDOWS}")
