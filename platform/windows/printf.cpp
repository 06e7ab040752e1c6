// printf for the programs: the C library formats, a writer thread of the layer's writes it out by a deadline (stderr's lines alike).
//
// A write to stdout blocks for as long as whatever is behind it takes
// nothing: a pipe nobody reads, a console in QuickEdit selection. The port
// must be primed all the same, so a thread makes the write and the program
// waits for it at most SCREEN_WAIT_MS; what is not written by then is
// cancelled, or left to the thread, which the end of the process ends. A
// file takes a write at once and is written directly, so that output to a
// file costs no thread.
//
// A program that reads the keyboard is not priming: it is there for the
// user, and from its first keystroke on every write is whole and waits as
// long as it takes, so that no line is lost or cut.
//
// <stdio.h> is not included: mingw-w64 defines printf there, and this is the
// printf the programs link. The C library's formatter is declared here.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"
#include "windows_layer.h"

#include <cstdarg>
#include <cstddef>
#include <windows.h>

extern "C" int __cdecl _vsnprintf(char *buffer, size_t count, const char *format, va_list args);

namespace {

constexpr DWORD SCREEN_WAIT_MS = 200;

// The writer: one write at a time, handed over through text and len while
// pending is set, and pending cleared when it is done. A lock and a
// condition variable rather than events: wine serves those without a round
// trip to its server, which a key viewer writing a line a key would feel.
struct Writer {
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE thread = nullptr;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    bool pending = false;
    char *text = nullptr;
    DWORD capacity = 0, len = 0;
    bool wrote = false;
};
Writer writers[2]; // stdout's, stderr's

DWORD WINAPI write_out(void *arg)
{
    Writer &writer = *static_cast<Writer *>(arg);
    AcquireSRWLockExclusive(&writer.lock);
    for (;;) {
        while (!writer.pending)
            SleepConditionVariableSRW(&writer.changed, &writer.lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&writer.lock);
        DWORD written = 0;
        bool wrote =
            WriteFile(writer.out, writer.text, writer.len, &written, nullptr) && written == writer.len;
        AcquireSRWLockExclusive(&writer.lock);
        writer.wrote = wrote;
        writer.pending = false;
        WakeAllConditionVariable(&writer.changed);
    }
}

// Room for len bytes in the writer's buffer, which only the program's thread changes, while the writer is idle.
bool grow(Writer &writer, DWORD len)
{
    void *bigger = writer.text == nullptr ? HeapAlloc(GetProcessHeap(), 0, len)
                                          : HeapReAlloc(GetProcessHeap(), 0, writer.text, len);
    if (bigger == nullptr)
        return false;
    writer.text = static_cast<char *>(bigger);
    writer.capacity = len;
    return true;
}

// Waits, holding the lock, until the writer has nothing to do or the deadline passes.
bool writer_idle(Writer &writer, ULONGLONG deadline)
{
    while (writer.pending) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline || (!SleepConditionVariableSRW(&writer.changed, &writer.lock,
                                                           static_cast<DWORD>(deadline - now), 0) &&
                                GetLastError() != ERROR_TIMEOUT))
            return !writer.pending;
    }
    return true;
}

// The whole text, however long the handle takes: after whatever the writer still has under way.
bool whole_write(Writer &writer, HANDLE out, const char *s, DWORD len)
{
    AcquireSRWLockExclusive(&writer.lock);
    while (writer.pending)
        SleepConditionVariableSRW(&writer.changed, &writer.lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&writer.lock);
    while (len > 0) {
        DWORD written = 0;
        if (!WriteFile(out, s, len, &written, nullptr) || written == 0)
            return false;
        s += written;
        len -= written;
    }
    return true;
}

} // namespace

bool winbios::stdout_mid_line;
bool winbios::interactive;

bool winbios::bounded_write(DWORD std_handle, const char *s, DWORD len)
{
    HANDLE out = GetStdHandle(std_handle);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    if (len == 0)
        return true;
    Writer &writer = writers[std_handle == STD_ERROR_HANDLE ? 1 : 0];
    if (interactive || GetFileType(out) == FILE_TYPE_DISK)
        return whole_write(writer, out, s, len);
    ULONGLONG deadline = GetTickCount64() + SCREEN_WAIT_MS;
    AcquireSRWLockExclusive(&writer.lock);
    bool ok = false;
    // A write given up on may still be under way: this one waits for it within its own time.
    if (writer_idle(writer, deadline) && (len <= writer.capacity || grow(writer, len))) {
        if (writer.thread == nullptr) {
            writer.out = out;
            writer.thread = CreateThread(nullptr, SIZE_T{64} * 1024, write_out, &writer,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        }
        if (writer.thread != nullptr) {
            CopyMemory(writer.text, s, len);
            writer.len = len;
            writer.pending = true;
            WakeAllConditionVariable(&writer.changed);
            ok = writer_idle(writer, deadline) && writer.wrote;
            if (writer.pending)
                CancelSynchronousIo(writer.thread); // where Windows can; else the thread waits on alone
        }
    }
    ReleaseSRWLockExclusive(&writer.lock);
    return ok;
}

namespace {

int write_formatted(const char *format, va_list args)
{
    char small[256];
    char *text = small;
    size_t size = sizeof small;
    for (;;) {
        va_list again;
        va_copy(again, args);
        int n = _vsnprintf(text, size, format, again);
        va_end(again);
        if (n >= 0 && static_cast<size_t>(n) < size) {
            bool ok = winbios::bounded_write(STD_OUTPUT_HANDLE, text, static_cast<DWORD>(n));
            if (n > 0)
                winbios::stdout_mid_line = text[n - 1] != '\n';
            if (text != small)
                HeapFree(GetProcessHeap(), 0, text);
            return ok ? n : -1;
        }
        // Too long for the buffer (this formatter says only that): twice the room, up to a bound.
        if (text != small)
            HeapFree(GetProcessHeap(), 0, text);
        size *= 2;
        text = size <= 1u << 20 ? static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, size)) : nullptr;
        if (text == nullptr)
            return -1;
    }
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
