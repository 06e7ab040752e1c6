# Links a .COM with ld86, keeps its symbol map in MAP, and fails the build
# (removing the image) when it is larger than it may be.
# cmake -DLD86=<ld86> -DFLAGS=<flags> -DOBJECTS=<objects> -DIMAGE=<file> -DMAP=<file> -DMAX=<bytes> -P com_link.cmake
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
execute_process(COMMAND ${LD86} ${FLAGS} -M -o ${IMAGE} ${OBJECTS}
    OUTPUT_FILE ${MAP}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ld86 could not link ${IMAGE}")
endif()
file(SIZE ${IMAGE} size)
if(size GREATER MAX)
    file(REMOVE ${IMAGE})
    message(FATAL_ERROR "${IMAGE} is ${size} bytes; at most ${MAX} are allowed")
endif()
