// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: each printf conversion once, with pointers kept in SI and DI across every call. */
#include "platform.h"

int main()
{
    /* Built without -Mc, bcc keeps register pointers in SI and DI and expects every function it
       calls to keep them too. */
    register char *first = "kept";
    register char *second = "kept";

    printf("plain|");
    printf("%c|", 'A');
    printf("%s|", "str");
    printf("%s|", "");
    printf("%%|");
    printf("a%cb%sc%%|", 'x', "yz");
    printf("%c%c|", 0x41, 0x4200 + 0x42); /* only the low byte of a %c argument */
    printf("%s%s|", "one", "two");
    /* Not C: the layer's rule for the unknown and the lone %. */
    /* cppcheck-suppress wrongPrintfScanfArgNum */
    printf("%q|");
    printf("%");
    printf("%s %s", first, second);
    return 0;
}
