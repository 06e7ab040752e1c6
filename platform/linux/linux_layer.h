// What the Linux files share among themselves: procfs and sysfs reads, and the kernel's termios layout.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_LINUX_LAYER_H
#define PORTPRIME_LINUX_LAYER_H

#include <cstddef>
#include <sys/types.h>
#include <termios.h>

namespace unixos {

// Reads a small text file (sysfs, procfs) whole into buf, NUL-terminated;
// false if it cannot be read.
bool read_small_file(const char *path, char *buf, size_t size);

// Unix98 pty slaves: majors 136 to 143 of their own, and no sysfs entry.
bool is_pty_slave(dev_t dev);

// Whether dev is the kernel's console as class_dir (sysfs's /sys/class/tty)
// names it: listed in console/active, or in tty0/active when that lists tty0.
bool is_kernel_console(const char *class_dir, dev_t dev);

// Where c_cflag holds the input speed (the kernel's IBSHIFT): CIBAUD is
// CBAUD moved up.
constexpr unsigned INPUT_SPEED_SHIFT = 16;
static_assert(CIBAUD == static_cast<tcflag_t>(CBAUD) << INPUT_SPEED_SHIFT,
              "CIBAUD as the kernel lays it out");

} // namespace unixos

#endif
