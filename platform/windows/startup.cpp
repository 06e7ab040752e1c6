// What DOS gives a program before main, made so on Windows: stdout untranslated, no error dialogs.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

struct Startup {
    Startup()
    {
        // The message must reach a file byte for byte, and at once.
        _setmode(_fileno(stdout), _O_BINARY);
        setvbuf(stdout, nullptr, _IONBF, 0);
        // An absent drive or device must not stop the run with a dialog.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    }
} startup;

} // namespace
