// What the Linux files share among themselves: procfs and sysfs reads, and the kernel's termios layout.
#ifndef PORTPRIME_LINUX_LAYER_H
#define PORTPRIME_LINUX_LAYER_H

#include <cstddef>
#include <termios.h>

namespace posixbios {

// Reads a small text file (sysfs, procfs) whole into buf, NUL-terminated;
// false if it cannot be read.
bool read_small_file(const char *path, char *buf, size_t size);

// Where c_cflag holds the input speed (the kernel's IBSHIFT): CIBAUD is
// CBAUD moved up.
constexpr unsigned INPUT_SPEED_SHIFT = 16;
static_assert(CIBAUD == static_cast<tcflag_t>(CBAUD) << INPUT_SPEED_SHIFT,
              "CIBAUD as the kernel lays it out");

} // namespace posixbios

#endif
