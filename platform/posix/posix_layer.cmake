# The POSIX level, which each Unix's folder builds into its own layer with the calls of its own (unix_os.h):
#   portprime_keydecode                the terminal-bytes-to-BIOS-key decoder (pure: fuzzed and unit-tested alone)
#   portprime_posix_layer(<target> <the OS's sources>...)
#                                      the layer, an object library, so that the start-up code,
#                                      which nothing calls by name, is always linked in; and
#                                      <target>_net, its TCP for the remote ports, an archive
#                                      that only a program with a serial port links from
# The POSIX level is compiled with the GNU extensions off, so that a call only
# one system has cannot creep in: such calls belong to the OS's own files.
# What an OS's folder sets before it includes this file:
#   PORTPRIME_OS_DEFINITIONS   feature macros the POSIX level needs there beside
#                              POSIX's (macOS: _DARWIN_C_SOURCE, or flock is hidden)
#   PORTPRIME_OS_LINK_OPTIONS  its linker's options for the programs (GNU ld:
#                              -Wl,--as-needed; Apple's ld has none of that name)
#   PORTPRIME_OS_LIBRARY       its names, numbers and calls (unix_os.h), a library
#                              the units and fuzzers over the POSIX level link too
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set(PORTPRIME_POSIX_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PORTPRIME_POSIX_SOURCES clrscr.cpp diagnostic.cpp key_reader.cpp line_termios.cpp lock_names.cpp own_lock.cpp
    port_open.cpp printf.cpp raw_terminal.cpp screen_write.cpp serial.cpp startup.cpp stdio_stat.cpp
    terminfo.cpp uucp_lock.cpp)
list(TRANSFORM PORTPRIME_POSIX_SOURCES PREPEND ${PORTPRIME_POSIX_DIR}/)
macro(portprime_posix_only)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_DEFINITIONS "_POSIX_C_SOURCE=200809L;_XOPEN_SOURCE=700;${PORTPRIME_OS_DEFINITIONS}"
        COMPILE_OPTIONS -U_GNU_SOURCE)
endmacro()

add_library(portprime_keydecode STATIC ${PORTPRIME_POSIX_DIR}/keydecode.cpp ${PORTPRIME_POSIX_DIR}/csi_keys.cpp)
portprime_posix_only(${PORTPRIME_POSIX_DIR}/keydecode.cpp ${PORTPRIME_POSIX_DIR}/csi_keys.cpp)
target_include_directories(portprime_keydecode PUBLIC ${PORTPRIME_POSIX_DIR})
target_link_libraries(portprime_keydecode PUBLIC portprime_common)

# libtinfo: linked in by the static build; the dynamic one opens it only when
# there is a terminal to ask (terminfo.h), and declares the few calls itself.
if(PORTPRIME_STATIC)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TINFO REQUIRED tinfo)
    # The archive in the folder the target's own pkg-config names (a cross
    # build's multiarch folder lies outside its find root).
    pkg_get_variable(TINFO_LIBDIR tinfo libdir)
    find_library(TINFO_ARCHIVE NAMES libtinfo.a PATHS ${TINFO_LIBDIR} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(TINFO ${TINFO_ARCHIVE})
else()
    set(TINFO ${CMAKE_DL_LIBS})
endif()

function(portprime_posix_layer target)
    add_library(${target} OBJECT ${PORTPRIME_POSIX_SOURCES} ${ARGN})
    portprime_posix_only(${PORTPRIME_POSIX_SOURCES})
    target_include_directories(${target} PUBLIC ${PORTPRIME_POSIX_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_include_directories(${target} PRIVATE ${TINFO_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC portprime_front portprime_keydecode ${TINFO})
    # The C++ code needs no libstdc++ at run time (the OS's linker drops what
    # nothing calls). Without exceptions no destructor pulls in the unwinder
    # and its personality routine either.
    target_link_options(${target} INTERFACE ${PORTPRIME_OS_LINK_OPTIONS})
    target_compile_options(${target} PRIVATE -fno-exceptions)
    target_link_libraries(${target} PUBLIC ${PORTPRIME_OS_LIBRARY})
    target_compile_definitions(${target} PRIVATE PORTPRIME_TINFO_LINKED=$<BOOL:${PORTPRIME_STATIC}>)
    # 64-bit inode numbers and sizes on 32-bit systems too (armhf, i386): without
    # them a stat or a directory read of a file with a large inode number fails.
    target_compile_definitions(${target} PUBLIC _FILE_OFFSET_BITS=64)
    add_library(${target}_net STATIC ${PORTPRIME_POSIX_DIR}/net.cpp)
    portprime_posix_only(${PORTPRIME_POSIX_DIR}/net.cpp)
    target_compile_options(${target}_net PRIVATE -fno-exceptions)
    target_link_libraries(${target}_net PRIVATE portprime_common ${PORTPRIME_OS_LIBRARY})
    target_include_directories(${target}_net PRIVATE ${PROJECT_SOURCE_DIR}/platform/common)
    # The front calls it: the linker looks at it after the front's archive.
    target_link_libraries(portprime_front INTERFACE ${target}_net)
endfunction()
