# portprime_program(): one native program from the one port module, by its row in the program table.
# portprime_program(<program> <platform library> [<target>])
# One program from the one port module; only the port and the message differ.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
function(portprime_program program platform)
    set(target ${program})
    if(ARGC GREATER 2)
        set(target ${ARGV2})
    endif()
    portprime_program_defines(${program} defines)
    add_executable(${target} ${PROJECT_SOURCE_DIR}/port/portprime.cpp)
    target_compile_definitions(${target} PRIVATE ${defines})
    target_link_libraries(${target} PRIVATE portprime_code ${platform})
endfunction()
