# The date the packages carry: $SOURCE_DATE_EPOCH, else the last commit's, else the release's.
# Every file in a package gets it, so that two builds of the same sources give
# the same packages whenever and wherever they are made.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(PORTPRIME_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE PORTPRIME_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT PORTPRIME_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        set(PORTPRIME_SOURCE_DATE_EPOCH 1797940800) # 2026-12-22 12:00 UTC, the changelog's date
    endif()
endif()
# Directories made at install time as files are: never by the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
