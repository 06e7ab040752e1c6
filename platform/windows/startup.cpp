// What DOS gives a program before main, made so on Windows: no error dialogs.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include <windows.h>

namespace {

struct Startup {
    Startup() noexcept
    {
        // An absent drive or device must not stop the run with a dialog.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    }
} startup;

} // namespace
