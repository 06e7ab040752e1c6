// The COM port names the Windows layer takes, and the device each one opens: one grammar.
//
//   name   = "\\.\" port | port tail
//   port   = ("COM", any case) digit-not-0 [digit [digit]]
//   tail   = *(" " | ".") [":"] *(" " | ".")
//
// The tail is what Windows itself lets follow a device's plain name: a
// colon (MODE's and DOS's "COM2:") with blanks and dots before it, which the
// device-name check drops, and after it, which the path's last component
// loses ("COM2: " is what cmd keeps of a line typed with a trailing blank).
// The \\.\ form is a device path and takes nothing after the number.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "com_name.h"

#include <cstring>

namespace winbios {
namespace {

const char *blanks_and_dots(const char *p)
{
    while (*p == ' ' || *p == '.')
        p++;
    return p;
}

bool device_tail(const char *p)
{
    p = blanks_and_dots(p);
    if (*p == ':')
        p = blanks_and_dots(p + 1);
    return *p == '\0';
}

} // namespace

bool com_device(const char *name, char *out, unsigned size)
{
    const char *p = name;
    bool plain = std::strncmp(p, "\\\\.\\", 4) != 0;
    if (!plain)
        p += 4;
    if ((p[0] != 'C' && p[0] != 'c') || (p[1] != 'O' && p[1] != 'o') || (p[2] != 'M' && p[2] != 'm'))
        return false;
    const char *digits = p + 3;
    size_t n = 0;
    while (digits[n] >= '0' && digits[n] <= '9')
        n++;
    if (n == 0 || n > 3 || digits[0] == '0')
        return false;
    if (plain ? !device_tail(digits + n) : digits[n] != '\0')
        return false;
    if (7 + n >= size)
        return false;
    std::memcpy(out, "\\\\.\\COM", 7);
    std::memcpy(out + 7, digits, n);
    out[7 + n] = '\0';
    return true;
}

} // namespace winbios
