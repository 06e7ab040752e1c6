# The program table (PORTPRIME_PROGRAM_TABLE, CMakeLists.txt) read once: each field by name, the port
# table that follows from it, the tests' copies (programs.json, ports.json), and a program's defines.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_PROGRAMS "")
set(programs_json "")
set(sep "")
foreach(row ${PORTPRIME_PROGRAM_TABLE})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 program)
    list(REMOVE_AT fields 0)
    list(APPEND PORTPRIME_PROGRAMS ${program})
    # Each field by name, read here alone: PORTPRIME_<program>_PORT, _MESSAGE, _DOS (and _COM, _VARIABLE).
    list(GET fields 0 port)
    list(GET fields 1 message)
    list(GET fields 2 dos)
    set(PORTPRIME_${program}_PORT ${port})
    set(PORTPRIME_${program}_MESSAGE "${message}")
    set(PORTPRIME_${program}_DOS ${dos})
    math(EXPR com "${port} + 1")
    set(PORTPRIME_${program}_COM ${com}) # its port's number as a PC names it: COM<n>
    set(PORTPRIME_${program}_VARIABLE PORTPRIME_COM${com})
    string(APPEND programs_json "${sep}\n  {\"name\": \"${program}\", \"port\": ${port}, \"message\": \"${message}\", \"dos\": \"${dos}\", \"variable\": \"PORTPRIME_COM${com}\"}")
    set(sep ",")
    if(NOT DEFINED PORTPRIME_PORT_COUNT OR com GREATER PORTPRIME_PORT_COUNT)
        set(PORTPRIME_PORT_COUNT ${com})
    endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/programs.json "[${programs_json}\n]\n")
set(PORTPRIME_PORT_VARIABLES "")
set(ports_json "")
set(sep "")
foreach(n RANGE 1 ${PORTPRIME_PORT_COUNT})
    string(APPEND PORTPRIME_PORT_VARIABLES "${sep}\"PORTPRIME_COM${n}\"")
    string(APPEND ports_json "${sep}\"PORTPRIME_COM${n}\"")
    set(sep ", ")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/ports.json "[${ports_json}]\n")

# portprime_program_defines(<program> <variable>): the compile definitions that make the one
# program source into that program, for every build of it (native and DOS).
function(portprime_program_defines program out)
    set(${out} PORTPRIME_PORT=${PORTPRIME_${program}_PORT} "PORTPRIME_MESSAGE=\"${PORTPRIME_${program}_MESSAGE}\""
        PARENT_SCOPE)
endfunction()
