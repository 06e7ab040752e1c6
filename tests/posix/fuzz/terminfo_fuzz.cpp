// libFuzzer target: arbitrary bytes as the compiled terminfo entry for $TERM, loaded and read as the programs do.
//
// The entry is written under $TERMINFO where libtinfo looks for it (the
// first letter's folder and its hex code's), then loaded and its strings
// read: nothing may crash, and nothing may reach stderr.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "terminfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const NAME = "portprime-fuzz";
std::string entries[2];
int screen = -1;

void set_up()
{
    char dir[] = "/tmp/portprime-terminfo-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    const char *subs[] = {"p", "70"};
    for (int i = 0; i < 2; i++) {
        std::string sub = std::string(dir) + "/" + subs[i];
        if (mkdir(sub.c_str(), 0700) != 0)
            abort();
        entries[i] = sub + "/" + NAME;
    }
    setenv("TERMINFO", dir, 1);
    setenv("TERM", NAME, 1);
    screen = open("/dev/null", O_RDWR | O_CLOEXEC);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (screen < 0)
        set_up();
    for (const std::string &path : entries) {
        FILE *f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0)
            abort();
    }
    if (!posixbios::terminfo_load(screen))
        return 0;
    static const char *const caps[] = {"clear", "kcuu1", "kf1", "kf12", "kdch1", "smkx"};
    volatile size_t total = 0;
    for (const char *cap : caps)
        if (const char *s = posixbios::terminfo_string(cap))
            total = total + strlen(s);
    return 0;
}
