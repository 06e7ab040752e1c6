// Port n's name, read from the environment as UTF-16 with no code page between (com_name.cpp says which names are ports).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "windows_layer.h"

namespace winbios {

bool port_name(int port, char *out, unsigned size, const char **why)
{
    *why = "no such port";
    if (port < 0 || port >= bios::PORT_COUNT)
        return false;
    wchar_t variable[32], wide[32];
    for (unsigned i = 0; (variable[i] = static_cast<wchar_t>(bios::PORT_VARIABLES[port][i])) != 0; i++) {
    }
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(variable, wide, sizeof wide / sizeof wide[0]);
    bool unset = n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    *why = "is not a COM port name";
    if (n >= sizeof wide / sizeof wide[0] || n >= size)
        return false; // longer than any COM port's name
    char ascii[32];
    for (DWORD i = 0; i < n; i++) {
        if (wide[i] > 0x7F)
            return false; // no code page's "best fit" for it: not a port name
        ascii[i] = static_cast<char>(wide[i]);
    }
    ascii[n] = '\0';
    char fallback[16] = "COM"; // COM1 for port 0, as Windows names its ports
    char digits[8];
    unsigned at = 3, k = 0;
    for (unsigned number = static_cast<unsigned>(port) + 1; number != 0 || k == 0; number /= 10)
        digits[k++] = static_cast<char>('0' + number % 10);
    while (k > 0)
        fallback[at++] = digits[--k];
    fallback[at] = '\0';
    const char *name = bios::port_rule(unset ? nullptr : ascii, fallback);
    *why = "is set but empty";
    if (name == nullptr)
        return false;
    lstrcpynA(out, name, static_cast<int>(size)); // fits: no longer than the variable's value
    return true;
}

} // namespace winbios
