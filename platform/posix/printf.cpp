// printf for the programs: the C library formats, the screen writer writes it out by a deadline.
//
// The C library's own printf would block for as long as stdout does (a
// terminal stopped by Ctrl-S, a pipe nobody reads, a full socket), and the
// port would never be primed.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"
#include "screen_write.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace posixbios {
bool stdout_mid_line;
} // namespace posixbios

namespace {

int write_formatted(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    char small[256];
    // The analyser does not see va_start in a function that the C library also defines.
    int n = vsnprintf(small, sizeof small, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
    char *text = small;
    auto len = static_cast<size_t>(n);
    if (n >= 0 && len >= sizeof small) {
        text = static_cast<char *>(malloc(len + 1));
        if (text != nullptr)
            vsnprintf(text, len + 1, format, again);
    }
    va_end(again);
    if (n < 0 || text == nullptr)
        return -1;
    fflush(stdout); // anything the C library holds goes first
    size_t written = posixbios::bounded_write(1, text, len);
    if (written > 0)
        posixbios::stdout_mid_line = text[written - 1] != '\n';
    if (text != small)
        free(text);
    return written == len ? n : -1;
}

} // namespace

extern "C" int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = write_formatted(format, args);
    va_end(args);
    return n;
}
