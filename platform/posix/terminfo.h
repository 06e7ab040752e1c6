// The terminal's own strings from terminfo, with the terminal library loaded only when asked.
//
// A run with no terminal (a boot script, a udev rule, a redirected run)
// never maps libtinfo: the dynamic loader's work for it would cost more
// than the whole priming. The static build links it in as usual.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_TERMINFO_H
#define PORTPRIME_TERMINFO_H

namespace posixbios {

// Reads the terminfo entry for $TERM as terminal fd sees it. false when TERM
// is unset or unknown, or the library cannot be loaded.
bool terminfo_load(int fd);

// The string capability name of the loaded entry; nullptr where the terminal
// has none. The entry is never freed: the run is short, and libtinfo frees
// some corrupt entries twice.
const char *terminfo_string(const char *name);

} // namespace posixbios

#endif
