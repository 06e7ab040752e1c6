// Test helper: every row of the port name table (com_names.txt) against the layer's grammar; prints each row it breaks.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "com_name.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    FILE *table = argc == 2 ? std::fopen(argv[1], "r") : nullptr;
    if (table == nullptr) {
        std::fprintf(stderr, "usage: com_names TABLE\n");
        return 2;
    }
    int rows = 0, bad = 0;
    char line[256];
    while (std::fgets(line, sizeof line, table) != nullptr) {
        if (line[0] != '"')
            continue;
        char *end = std::strchr(line + 1, '"');
        char device[64];
        if (end == nullptr || std::sscanf(end + 1, "%63s", device) != 1) {
            std::printf("malformed row: %s", line);
            bad++;
            continue;
        }
        *end = '\0';
        const char *name = line + 1;
        char got[64] = "-";
        if (!winbios::com_device(name, got, sizeof got))
            std::strcpy(got, "-");
        rows++;
        if (std::strcmp(got, device) != 0) {
            std::printf("\"%s\": %s, not %s\n", name, got, device);
            bad++;
        }
    }
    std::fclose(table);
    std::printf("%d rows\n", rows);
    return bad == 0 && rows > 0 ? 0 : 1;
}
