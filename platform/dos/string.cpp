// The memory functions GCC may call even in freestanding code.
#include "dos.h"

extern "C" {

// Copies in ascending order, which memmove relies on when dst lies below an overlapping src.
void *memcpy(void *dst, const void *src, size_t n)
{
    char *d = static_cast<char *>(dst);
    const char *s = static_cast<const char *>(src);
    while (n--)
        *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t n)
{
    char *d = static_cast<char *>(dst);
    const char *s = static_cast<const char *>(src);
    if (d < s)
        return memcpy(dst, src, n);
    // Going from the last byte down reads each overlapped source byte before it is overwritten: n
    // = 3 copies indexes 2, 1, 0.
    while (n--)
        d[n] = s[n];
    return dst;
}

void *memset(void *dst, int c, size_t n)
{
    char *d = static_cast<char *>(dst);
    while (n--)
        *d++ = static_cast<char>(c);
    return dst;
}

int memcmp(const void *a, const void *b, size_t n)
{
    // Compared as unsigned, so 0x80 ranks above 0x7F; signed chars would reverse that.
    const unsigned char *p = static_cast<const unsigned char *>(a);
    const unsigned char *q = static_cast<const unsigned char *>(b);
    for (; n--; p++, q++)
        if (*p != *q)
            return *p - *q;
    return 0;
}
}
