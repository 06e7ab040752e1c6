// Which port names the Windows layer takes: COM ports only, as \\.\COMn.
#include "windows_layer.h"

#include <cstdio>
#include <cstring>

namespace winbios {

bool com_device(const char *name, char *out, unsigned size)
{
    const char *p = name;
    if (std::strncmp(p, "\\\\.\\", 4) == 0)
        p += 4;
    if ((p[0] != 'C' && p[0] != 'c') || (p[1] != 'O' && p[1] != 'o') || (p[2] != 'M' && p[2] != 'm'))
        return false;
    const char *digits = p + 3;
    size_t n = std::strlen(digits);
    if (n == 0 || n > 3 || digits[0] == '0')
        return false;
    for (size_t i = 0; i < n; i++)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    return std::snprintf(out, size, "\\\\.\\COM%s", digits) < static_cast<int>(size);
}

} // namespace winbios
