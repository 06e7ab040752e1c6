// The BIOS line-parameter byte (INT 14h function 00h, AL; see bios.h) as raw termios settings.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"
#include "unix_os.h"

namespace posixbios {

bool line_termios(unsigned char param, struct termios *t)
{
    static const struct {
        unsigned baud;
        speed_t speed;
    } speeds[] = {{110, B110},   {150, B150},   {300, B300},   {600, B600},
                  {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}};
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    const bios::LineSettings line = bios::line_settings(param);
    speed_t speed = B0;
    for (const auto &s : speeds)
        if (s.baud == line.baud)
            speed = s.speed;

    // Raw: no echo, no translation, no flow control of either kind.
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                         IXOFF | IXANY | INPCK);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // HUPCL off: the last close must not drop DTR and RTS, as a PC leaves them up.
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | HUPCL);
    t->c_cflag |= CLOCAL | CREAD | sizes[line.data_bits - 5];
    if (line.stop_bits == 2)
        t->c_cflag |= CSTOPB;
    if (line.parity != 'N') {
        t->c_cflag |= PARENB | (line.parity == 'O' ? PARODD : 0);
        t->c_iflag |= INPCK;
    }
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    if (speed == B0 || cfsetispeed(t, speed) != 0 || cfsetospeed(t, speed) != 0)
        return false;
    unixos::os_line_termios(speed, t);
    return true;
}

} // namespace posixbios
