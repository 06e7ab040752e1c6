// printf for the programs: the C library formats, the screen writer writes it out by a deadline.
//
// The C library's own printf would block for as long as stdout does (a
// terminal stopped by Ctrl-S, a pipe nobody reads, a full socket), and the
// port would never be primed.
#include "screen_write.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A regular file or /dev/null takes a write at once: no timer is needed.
bool never_blocks(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)));
}

size_t plain_write(int fd, const char *s, size_t len)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, s + done, len - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return done;
}

int write_formatted(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    char small[256];
    // The analyser does not see va_start in a function that the C library also defines.
    int n = vsnprintf(small, sizeof small, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
    char *text = small;
    auto len = static_cast<size_t>(n);
    if (n >= 0 && len >= sizeof small) {
        text = static_cast<char *>(malloc(len + 1));
        if (text != nullptr)
            vsnprintf(text, len + 1, format, again);
    }
    va_end(again);
    if (n < 0 || text == nullptr)
        return -1;
    fflush(stdout); // anything the C library holds goes first
    size_t written = never_blocks(1) ? plain_write(1, text, len)
                                     : linuxbios::Deadline(linuxbios::SCREEN_WAIT_MS).write(1, text, len);
    if (text != small)
        free(text);
    return written == len ? n : -1;
}

} // namespace

extern "C" int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = write_formatted(format, args);
    va_end(args);
    return n;
}
