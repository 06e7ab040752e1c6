# Configures a fresh build folder with the build's own toolchain and builds one target in it, alone.
# cmake -DSOURCE=<dir> -DTOOLCHAIN=<file> -DWHERE=<dir> -DTARGET=<target> -P one_target.cmake
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
file(REMOVE_RECURSE ${WHERE})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WHERE} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "a fresh build folder did not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WHERE} --target ${TARGET}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${WHERE})
if(failed)
    message(FATAL_ERROR "${TARGET} does not build alone in a fresh build folder:\n${out}")
endif()
