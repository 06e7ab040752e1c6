#!/bin/sh
# The plug-in lab's driver inside the systemd guest: once the boot is over, it
# reports on the control line (the third UART, a socket of the test's) and
# takes the steps of /etc/portprime-lab/steps, asking the test to plug or
# unplug the USB adapter and waiting until systemd has done all it will do, or
# locking the adapter as minicom does.
#
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
set -u
# The guest's UARTs by I/O port; the adapter by the udev link the test names
# (its serial number is the test's).
. /usr/local/lib/portprime-lab/uart.sh
CONTROL=$(uart 0x3E8)
BUILTIN=$(uart 0x2F8)
ADAPTER_LINK=/dev/$(cat /etc/portprime-lab/adapter)
ADAPTER=$(systemd-escape --path --suffix=device "$ADAPTER_LINK")
exec 3>"$CONTROL"
stty -F "$CONTROL" raw -echo 115200
say() { printf '%s\n' "$*" >&3; }

# Until the device is (or is not) there and every job it brought is done.
settle() {
    want=$1
    for _ in $(seq 600); do
        state=$(systemctl is-active "$ADAPTER")
        [ "$want" = plugged ] && [ "$state" = active ] && break
        [ "$want" = unplugged ] && [ "$state" != active ] && break
        sleep 0.1
    done
    udevadm settle --timeout=30
    for _ in $(seq 600); do
        [ -z "$(systemctl list-jobs --no-legend)" ] && break
        sleep 0.1
    done
    say "SETTLED $want $(systemctl is-active "$ADAPTER") $(ls /dev/serial/by-id 2>/dev/null)"
}

say "BOOT $(systemctl is-system-running --wait)"
say "FAILED $(systemctl list-units --failed --plain --no-legend | awk '{printf "%s ", $1}')"
say "TIMEOUTS $(journalctl -b -q --no-pager | grep -c 'Timed out waiting for device')"
# A job queued for good (one waiting on an absent device waits 90 s) is still
# there after 30 s; one a timer or a late event started just now is gone.
for _ in $(seq 300); do
    [ -z "$(systemctl list-jobs --no-legend)" ] && break
    sleep 0.1
done
say "JOBS $(systemctl list-jobs --no-legend | wc -l)"
say "QUEUED $(systemctl list-jobs --no-legend | awk '{printf "%s ", $2}')"
for step in $(cat /etc/portprime-lab/steps); do
    case $step in
    plug) say PLUG; settle plugged ;;
    unplug) say UNPLUG; settle unplugged ;;
    # The package's life on the running system: removed (the instances enabled
    # stay enabled, as configuration does), purged (no link to the unit left),
    # installed again and started by hand. Each with systemd's view of the unit.
    cycle)
        unit=portprime@${BUILTIN#/dev/}.service
        view() { echo "links $(find /etc/systemd/system -lname '*portprime@*' | wc -l)" \
            "dangling $(find -L /etc/systemd/system -type l | wc -l)" \
            "$(systemctl show -p LoadState -p NeedDaemonReload "$unit" | sort | tr '\n' ' ')"; }
        dpkg -r portprime >/dev/null 2>&1; say "REMOVED $(view)"
        dpkg --purge portprime >/dev/null 2>&1; say "PURGED $(view)"
        dpkg -i /root/portprime.deb >/dev/null 2>&1; say "INSTALLED $(view)"
        systemctl start "$unit"; say "STARTED $(systemctl show -p Result --value "$unit")"
        ;;
    # minicom's lock on the adapter through its by-id link, naming a live process (init).
    lock-by-id) printf '%10d minicom root\n' 1 >"/run/lock/LCK..$(echo "${ADAPTER_LINK#/dev/}" | tr / _)" ;;
    esac
done
# What each run of the unit left: the program's own output, with the journal's
# record of who wrote it, and systemd's messages on the unit.
for unit in $(journalctl -b -q -F UNIT; journalctl -b -q -F _SYSTEMD_UNIT) ; do
    case $unit in portprime@*) echo "$unit" ;; esac
done | sort -u | while read -r unit; do
    journalctl -b -q -o json "_SYSTEMD_UNIT=$unit" + "UNIT=$unit" | sed "s/^/JOURNAL /" >&3
done
# Each line's settings as the guest's driver holds them.
for which in builtin adapter; do
    if [ "$which" = builtin ]; then line=$BUILTIN; else line=$ADAPTER_LINK; fi
    [ -e "$line" ] && say "LINE $which $(stty -F "$line" -a | head -1)" && say "MODE $which $(stty -F "$line" -g)"
done
say DONE
systemctl poweroff
