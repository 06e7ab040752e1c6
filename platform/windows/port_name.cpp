// Port n's default name and its variable's value, read from the environment as UTF-16 with no code page between (com_name.cpp says which names are ports).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "remote.h"
#include "windows_layer.h"

namespace backend {

void default_device(int port, char *out, size_t size)
{
    // COM1 for port 0, as Windows names its ports; by hand, as no formatter of kernel32's has it.
    char digits[12];
    unsigned k = 0, at = 0;
    for (unsigned number = static_cast<unsigned>(port) + 1; number != 0 || k == 0; number /= 10)
        digits[k++] = static_cast<char>('0' + number % 10);
    for (const char *p = "COM"; *p != '\0' && at + 1 < size; p++)
        out[at++] = *p;
    while (k > 0 && at + 1 < size)
        out[at++] = digits[--k];
    out[at] = '\0';
}

const char *variable_value(const char *name, const char **unusable)
{
    *unusable = nullptr;
    wchar_t variable[64], wide[320]; // a COM port's name, or a remote port's URL (remote.h)
    unsigned i = 0;
    for (; i < sizeof variable / sizeof variable[0] - 1 && name[i] != '\0'; i++)
        variable[i] = static_cast<wchar_t>(name[i]);
    variable[i] = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(variable, wide, sizeof wide / sizeof wide[0]);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return nullptr;
    *unusable = "is not a COM port name";
    if (n >= sizeof wide / sizeof wide[0])
        return nullptr; // longer than any COM port's name or URL
    static char ascii[sizeof wide / sizeof wide[0]];
    for (DWORD k = 0; k < n; k++) {
        if (wide[k] > 0x7F)
            return nullptr; // no code page's "best fit" for it: not a port name
        ascii[k] = static_cast<char>(wide[k]);
    }
    ascii[n] = '\0';
    if (n >= 32 && !remote::is_url(ascii))
        return nullptr; // longer than any COM port's name
    *unusable = nullptr;
    return ascii;
}

} // namespace backend
