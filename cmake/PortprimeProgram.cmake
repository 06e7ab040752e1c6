# portprime_program(): one native program from the one port module, by its row in the program table.
# portprime_program(<program> <platform library> [<target>])
# One program from the one port module; only the port and the message differ.
function(portprime_program program platform)
    set(target ${program})
    if(ARGC GREATER 2)
        set(target ${ARGV2})
    endif()
    list(GET PORTPRIME_${program} 0 port)
    list(GET PORTPRIME_${program} 1 message)
    add_executable(${target} ${PROJECT_SOURCE_DIR}/port/portprime.cpp)
    target_compile_definitions(${target} PRIVATE
        PORTPRIME_PORT=${port}
        "PORTPRIME_MESSAGE=\"${message}\"")
    target_link_libraries(${target} PRIVATE portprime_code ${platform})
endfunction()
