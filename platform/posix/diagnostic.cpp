// The verbose lines' primitives: the C library's formatter, and stderr by the screen's deadline.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "posix_layer.h"
#include "screen_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace backend {

int format(char *out, size_t size, const char *format, va_list args)
{
    return vsnprintf(out, size, format, args);
}

void write_diagnostic(const char *text, size_t len)
{
    // stdout and stderr one file, and the message left its line open: the
    // journal would keep the two as one entry, a terminal show them as one line.
    struct stat out, err;
    bool shared = posixbios::stdout_mid_line && posixbios::stdio_stat(1, &out) &&
                  posixbios::stdio_stat(2, &err) && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
    char line[4200]; // the front's longest line, each byte escaped
    if (shared && len < sizeof line) {
        line[0] = '\n';
        memcpy(line + 1, text, len);
        text = line;
        len++;
    }
    posixbios::bounded_write(2, text, len);
}

} // namespace backend
