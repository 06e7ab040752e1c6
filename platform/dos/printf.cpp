// printf over DOS handle 1: literal runs written as they stand, %% %c %s, no line-end translation.
#include <stdarg.h>

#include "dos.h"
#include "x86.h"

namespace {

// Writes n bytes to standard output; false if DOS did not take them all.
bool write_out(const char *s, unsigned n)
{
    union REGS r;
    r.h.ah = 0x40; /* write to file or device */
    r.x.bx = 1;    /* standard output */
    r.x.cx = static_cast<unsigned short>(n);
    r.x.dx = static_cast<unsigned short>(reinterpret_cast<__UINTPTR_TYPE__>(s));
    intcall<0x21>(&r);
    return !r.x.cflag && r.x.ax == n;
}

} // namespace

extern "C" int printf(const char *format, ...)
{
    va_list ap;
    int total = 0;
    char c;

    va_start(ap, format);
    for (const char *p = format; *p != '\0'; p++) {
        const char *text = p;
        const char *end = p + 1;
        if (*p != '%') {
            while (*end != '\0' && *end != '%')
                end++;
            p = end - 1;
        } else if (*++p == 's') {
            text = end = va_arg(ap, const char *);
            while (*end != '\0')
                end++;
        } else if (*p == 'c') {
            c = static_cast<char>(va_arg(ap, int));
            text = &c;
            end = text + 1;
        } else if (*p == '\0') {
            break;
        } else { // %% and anything unknown stand for themselves
            text = p;
            end = p + 1;
        }
        unsigned n = static_cast<unsigned>(end - text);
        if (!write_out(text, n))
            return -1;
        total += static_cast<int>(n);
    }
    va_end(ap);
    return total;
}
