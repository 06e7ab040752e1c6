# dos_program(): a .COM from C sources, bcc over the real-mode layer of platform/dos.
# dos_program(<8.3 name> SOURCES <files> [ASM <files>] [DEFINES <d>...]
#             [INCLUDES <dirs>] [OUTPUT_DIR <dir>] [MAX_SIZE <bytes>] [BCC_FLAGS <flags>...])
# Compiles each C or C++ source with bcc (DOS_BCC_FLAGS unless told) into an
# archive of one module per function, links the start-up, the sources and
# the layer into a .COM, and holds it to its size (one sector unless told).
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
function(dos_program name)
    set(src ${PROJECT_SOURCE_DIR}/platform/dos)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
    cmake_parse_arguments(ARG "" "OUTPUT_DIR;MAX_SIZE" "SOURCES;ASM;DEFINES;INCLUDES;BCC_FLAGS" ${ARGN})
    if(NOT ARG_BCC_FLAGS)
        set(ARG_BCC_FLAGS ${DOS_BCC_FLAGS})
    endif()
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${PORTPRIME_DOS_DIR})
    endif()
    if(NOT ARG_MAX_SIZE)
        set(ARG_MAX_SIZE ${DOS_SECTOR})
    endif()
    set(defines "")
    foreach(d ${ARG_DEFINES})
        list(APPEND defines -D${d})
    endforeach()
    set(includes -I${PROJECT_SOURCE_DIR}/platform -I${PROJECT_SOURCE_DIR}/keyboard)
    foreach(i ${ARG_INCLUDES})
        list(APPEND includes -I${i})
    endforeach()
    set(work ${dir}/${name}.d)
    set(archives "")
    foreach(source ${ARG_SOURCES})
        get_filename_component(stem ${source} NAME_WE)
        add_custom_command(OUTPUT ${work}/${stem}.a
            COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
            COMMAND ${HOST_CPP} ${DOS_CPP_FLAGS} ${defines} ${includes} ${source} -o ${work}/${stem}.c
            COMMAND ${BCC} ${ARG_BCC_FLAGS} -S -o ${work}/${stem}.s ${work}/${stem}.c
            COMMAND ${DOS_PYTHON} ${src}/bcc_lib.py ${AS86} ${AR86} ${work}/${stem}.s ${work}/${stem}.a
            DEPENDS ${source} ${src}/bcc_lib.py ${PROJECT_SOURCE_DIR}/platform/platform.h
                ${PROJECT_SOURCE_DIR}/keyboard/scank.h
            COMMENT "Compiling ${source} for the 8086"
            VERBATIM)
        list(APPEND archives ${work}/${stem}.a)
    endforeach()
    foreach(source ${ARG_ASM})
        get_filename_component(stem ${source} NAME_WE)
        add_custom_command(OUTPUT ${work}/${stem}.o
            COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
            COMMAND ${NASM} ${DOS_NASM_FLAGS} -I${src}/ -o ${work}/${stem}.o ${source}
            DEPENDS ${source} ${src}/regs.inc
            VERBATIM)
        list(APPEND archives ${work}/${stem}.o)
    endforeach()
    set(image ${ARG_OUTPUT_DIR}/${name})
    add_custom_command(OUTPUT ${image}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR} ${work}
        COMMAND ${CMAKE_COMMAND} -DLD86=${LD86} "-DFLAGS=${DOS_LD_FLAGS}"
            "-DOBJECTS=${DOS_START};${archives};${DOS_LAYER}"
            -DIMAGE=${image} -DMAP=${work}/${name}.map -DMAX=${ARG_MAX_SIZE} -P ${src}/com_link.cmake
        DEPENDS ${DOS_START} ${archives} ${DOS_LAYER} ${src}/com_link.cmake
        COMMENT "Linking ${name}"
        VERBATIM)
    string(REPLACE "." "_" target dos_${name})
    add_custom_target(${target} ALL DEPENDS ${image})
    add_dependencies(${target} dos_layer)
endfunction()
