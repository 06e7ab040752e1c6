// The verbose lines' primitives on Windows: the program's name, the C library's formatter, stderr by the screen's deadline.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "windows_layer.h"

#include <windows.h>

extern "C" int __cdecl _vsnprintf(char *buffer, size_t count, const char *format, va_list args);

namespace backend {

const char *program_name()
{
    static char name[MAX_PATH];
    if (name[0] == '\0') {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        if (n == 0 || n >= sizeof path)
            return "portprime";
        path[n] = '\0';
        const char *base = path;
        for (const char *p = path; *p != '\0'; p++)
            if (*p == '\\' || *p == '/')
                base = p + 1;
        size_t len = 0;
        for (; len < sizeof name - 1 && base[len] != '\0'; len++)
            name[len] = base[len];
        if (len > 4 && lstrcmpiA(name + len - 4, ".exe") == 0)
            len -= 4;
        name[len] = '\0';
    }
    return name;
}

// The C runtime's formatter; it gives -1 for output cut short, and may leave it unterminated.
int format(char *out, size_t size, const char *format, va_list args)
{
    if (size == 0)
        return 0;
    int n = _vsnprintf(out, size, format, args);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[size - 1] = '\0';
        n = static_cast<int>(size - 1);
    }
    return n;
}

void write_diagnostic(const char *text, size_t len)
{
    // Both on the console, and the message left its line open: a line of its own.
    DWORD mode;
    bool shared = winbios::stdout_mid_line && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
                  GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
    if (shared)
        winbios::bounded_write(STD_ERROR_HANDLE, "\r\n", 2);
    winbios::bounded_write(STD_ERROR_HANDLE, text, static_cast<DWORD>(len));
}

} // namespace backend
