// terminfo through libtinfo, opened with dlopen at the first call in the dynamic build.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "terminfo.h"
#include "unix_os.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#if PORTPRIME_TINFO_LINKED
#include <curses.h>
#include <term.h>
#else
#include <dlfcn.h>
#endif

namespace posixbios {
namespace {

#if PORTPRIME_TINFO_LINKED
bool library()
{
    return true;
}
#else
// The few entry points used, as libtinfo declares them.
struct Library {
    int (*setupterm)(const char *, int, int *);
    char *(*tigetstr)(const char *);
} lib;

bool library()
{
    static bool tried, loaded;
    if (tried)
        return loaded;
    tried = true;
    for (const char *const *name = unixos::TERMINFO_LIBRARIES; *name != nullptr; name++) {
        void *handle = dlopen(*name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            continue;
        lib.setupterm = reinterpret_cast<int (*)(const char *, int, int *)>(dlsym(handle, "setupterm"));
        lib.tigetstr = reinterpret_cast<char *(*)(const char *)>(dlsym(handle, "tigetstr"));
        loaded = lib.setupterm && lib.tigetstr;
        if (loaded)
            return true;
        dlclose(handle);
    }
    return false;
}

int setupterm(const char *term, int fd, int *err)
{
    return lib.setupterm(term, fd, err);
}

char *tigetstr(const char *name)
{
    return lib.tigetstr(name);
}

constexpr int OK = 0;
#endif

} // namespace

bool terminfo_load(int fd)
{
    const char *term = getenv("TERM");
    int err = 0;
    if (term == nullptr || *term == '\0' || !library())
        return false;
    // The library reports a corrupt entry on stderr itself: the user's
    // stderr gets none of it while the entry loads.
    int saved = dup(2);
    int null = saved >= 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    bool loaded = setupterm(term, fd, &err) == OK;
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    return loaded;
}

const char *terminfo_string(const char *name)
{
    char copy[16]; // tigetstr takes a char *
    snprintf(copy, sizeof copy, "%s", name);
    const char *s = tigetstr(copy);
    // terminfo's answer for "not a string capability" is (char *)-1.
    return s == reinterpret_cast<char *>(-1) /* NOLINT(performance-no-int-to-ptr) */ ? nullptr : s;
}

} // namespace posixbios
