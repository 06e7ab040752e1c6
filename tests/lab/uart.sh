# Sourced by the lab's guests: uart PORT prints the device of the guest's own
# UART at that I/O port (0x3F8, 0x2F8, ...), as its 8250 driver named it.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
uart() {
    for d in /sys/class/tty/*; do
        [ -e "$d/device" ] && [ "$(cat "$d/port" 2>/dev/null)" = "$1" ] && { echo "/dev/${d##*/}"; return; }
    done
}
