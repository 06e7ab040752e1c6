"""The lab's guests: a Linux boot of a Debian cloud kernel and busybox, and a DOS boot on SeaBIOS, each in QEMU.

Linux guest: the static programs and the lab's helper in an initramfs; two
16550 UARTs, driven by the kernel's 8250 driver, each on a file or a socket
of the test's own: the first (I/O port 3F8h) is the kernel's console, the
second (2F8h) the line. The guest finds their device names itself, by I/O
port, so no device name of this machine appears here. DOS guest: SeaBIOS,
with a boot sector of the lab's (dosboot.asm) in place of DOS.

The kernel and busybox are fetched with apt-get download into a cache
($PORTPRIME_LAB_CACHE, default ~/.cache/portprime-lab); nothing is installed.
No serial device of this machine is ever given to QEMU.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import glob
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import tty

import harness
import initramfs

HERE = os.path.dirname(os.path.abspath(__file__))
STATIC = os.environ.get("PORTPRIME_STATIC_BIN", "")  # the build's PORTPRIME_LAB_PROGRAMS
CACHE = os.environ.get("PORTPRIME_LAB_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "portprime-lab"))
QEMU = "qemu-system-x86_64"
BOOT_BOUND = 120  # seconds for one emulated machine, boot to power-off, under TCG
# ncurses' entry for the Linux console (Debian's ncurses-base).
LINUX_TERMINFO = os.environ.get("PORTPRIME_LINUX_TERMINFO", "/lib/terminfo/l/linux")


def fetched():
    """(kernel, busybox) from the cache, downloading the Debian packages the first time."""
    root = os.path.join(CACHE, "root")
    kernels = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))
    busybox = os.path.join(root, "bin", "busybox")
    if kernels and os.path.exists(busybox):
        return kernels[0], busybox
    os.makedirs(CACHE, exist_ok=True)
    depends = subprocess.run(["apt-cache", "depends", "linux-image-cloud-amd64"], capture_output=True, text=True,
                             check=True, timeout=120).stdout
    image = re.search(r"Depends: (linux-image-\S+-cloud-amd64)", depends).group(1)
    downloads = tempfile.mkdtemp(dir=CACHE)
    try:
        argv = ["apt-get", "download", image, "busybox-static"]
        if subprocess.run(argv, cwd=downloads, capture_output=True, timeout=600).returncode != 0 and os.getuid() == 0:
            subprocess.run(["apt-get", "update", "-q"], check=True, capture_output=True, timeout=600)
        subprocess.run(argv, cwd=downloads, check=True, capture_output=True, timeout=600)
        for deb in glob.glob(os.path.join(downloads, "*.deb")):
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=300)
    finally:
        shutil.rmtree(downloads, True)
    return glob.glob(os.path.join(root, "boot", "vmlinuz-*"))[0], busybox


INIT = """#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sys /sys
/bin/busybox mount -t devtmpfs dev /dev
/bin/busybox --install -s /bin
export PATH=/bin
# The guest's own UARTs, by I/O port: the console's and the line's device.
. /uart.sh
CONSOLE=$(uart 0x3F8)
LINE=$(uart 0x2F8)
echo "LAB start"
. /check.sh
echo "LAB end"
poweroff -f
"""


class Guest:
    """One Linux boot: the check script in the initramfs, the console's UART and the line's on chardevs."""

    def __init__(self, work, check, line="file", keys=()):
        self.work = work
        self.console = os.path.join(work, "console")
        self.line = os.path.join(work, "line")
        self.keys = keys
        kernel, busybox = fetched()
        files = {"init": self.write("init", INIT), "check.sh": self.write("check.sh", check),
                 "uart.sh": os.path.join(HERE, "uart.sh"),
                 "bin/busybox": busybox}
        for name in (*harness.MESSAGES, "portprime-labprobe", "portprime-keys"):
            files["bin/" + name] = os.path.join(STATIC, name)
        if keys:  # the virtual console's terminfo entry, as the guest's own system would have it
            files["lib/terminfo/l/linux"] = LINUX_TERMINFO
        initrd = os.path.join(work, "initrd.gz")
        initramfs.write(initrd, files)
        if line == "file":
            line = ["-serial", "file:" + self.line]
        else:  # a socket whose far end connects and never reads: a stuck line
            self.socket = os.path.join(work, "s1")
            line = ["-chardev", "socket,id=s1,path=%s,server=on,wait=on" % self.socket, "-serial", "chardev:s1"]
        self.argv = ["timeout", str(BOOT_BOUND), QEMU, "-nodefaults", "-display", "none", "-no-reboot",
                     "-m", "256", "-kernel", kernel, "-initrd", initrd,
                     # The console on the first UART at 115200: a change to 9600 would show.
                     "-append", "console=uart8250,io,0x3f8,115200 panic=-1 quiet",
                     "-serial", "file:" + self.console] + line
        if keys:  # a VGA text console on tty1, and the PC keyboard typed through the monitor
            self.monitor = os.path.join(work, "monitor")
            self.argv += ["-vga", "std", "-monitor", "unix:%s,server=on,wait=off" % self.monitor]

    def write(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def run(self):
        proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        peer = None
        if self.keys:
            self.type_keys(proc)
        if hasattr(self, "socket"):
            peer = socket.socket(socket.AF_UNIX)  # connected, and never read from

            # QEMU makes the socket's file before it listens on it: a connect meanwhile is refused.
            def connected():
                try:
                    peer.connect(self.socket)
                    return True
                except (FileNotFoundError, ConnectionRefusedError):
                    return proc.poll() is not None

            harness.wait_for(connected, "QEMU's socket", BOOT_BOUND)
        out, err = proc.communicate(timeout=BOOT_BOUND + 10)
        if peer:
            peer.close()
        self.returncode, self.stderr = proc.returncode, err.decode(errors="replace")
        with open(self.console, "rb") as f:
            self.console_bytes = f.read()
        self.results = {}
        # A LAB line may follow the clear sequence, which the programs send to the console.
        for match in re.finditer(r"LAB (\S+) ?([^\r\n]*)", self.console_bytes.decode("latin-1")):
            self.results.setdefault(match.group(1), []).append(match.group(2).strip())
        return self

    def type_keys(self, proc):
        """Types the keys on the PC keyboard once the guest says the program reads them."""
        def ready():
            if not os.path.exists(self.console):  # QEMU makes it as it starts
                return proc.poll() is not None
            with open(self.console, "rb") as f:
                return b"LAB ready" in f.read() or proc.poll() is not None

        harness.wait_for(ready, "the guest's key viewer", BOOT_BOUND)
        send_keys(self.monitor, self.keys)

    def line_bytes(self):
        with open(self.line, "rb") as f:
            return f.read()


def send_keys(monitor, keys):
    """Types keys (sendkey's names) on the guest's PC keyboard through QEMU's monitor socket."""
    mon = socket.socket(socket.AF_UNIX)
    mon.settimeout(BOOT_BOUND)
    mon.connect(monitor)
    prompt(mon)
    for key in keys:
        mon.sendall(b"sendkey %s\n" % key.encode())
        prompt(mon)  # the key is in before the next one goes
    mon.close()


def prompt(mon):
    """Reads the monitor's answer up to its next prompt."""
    seen = b""
    while not seen.endswith(b"(qemu) "):
        chunk = mon.recv(4096)
        if not chunk:
            raise AssertionError("QEMU's monitor went away")
        seen += chunk


def dos_disk(work, program, memory_kib=None):
    """The lab's disk: its boot sector (dosboot.asm), then the .COM; memory_kib, where given, the
    size of the block the program gets (the top of memory its PSP names)."""
    image = os.path.join(work, "disk.img")
    boot = os.path.join(work, "boot.bin")
    subprocess.run(["nasm", "-f", "bin", "-o", boot, os.path.join(HERE, "dosboot.asm")], check=True, timeout=60)
    with open(boot, "rb") as f, open(os.path.join(harness.DOS, program), "rb") as c:
        sector, com = f.read(), c.read()
    if memory_kib is not None:  # mov ax, 0A000h: the PSP's top of memory, as DOS would give a smaller block
        assert sector.count(b"\xb8\x00\xa0") == 1
        sector = sector.replace(b"\xb8\x00\xa0", b"\xb8" + (0x1000 + memory_kib * 64).to_bytes(2, "little"))
    with open(image, "wb") as f:
        f.write((sector + com).ljust(64 * 512, b"\0"))
    return image


def parse_debug_text(guest, text):
    """What the boot sector wrote on the debug console: the program's output, its screen and cursor,
    and, after EXIT, its status."""
    output, _, screen = text.partition(b"\nSCREEN\n")
    guest.output = output.split(b"READY\n", 1)[-1]
    guest.rows = [screen[i * 81:i * 81 + 80].decode("latin-1") for i in range(25)]
    guest.cursor = tuple(screen[25 * 81:25 * 81 + 2])
    end = screen[25 * 81 + 2:]
    guest.reported_status = end[4] if end.startswith(b"EXIT") and len(end) > 4 else None


class Dos:
    """One DOS boot on SeaBIOS: the boot sector, then the .COM; COM1 .. COM<uarts> on files."""

    def __init__(self, work, program, uarts=2, keys=(), memory_kib=None):
        self.work, self.keys = work, keys
        image = dos_disk(work, program, memory_kib)
        self.com = [os.path.join(work, "com%d" % (n + 1)) for n in range(max(uarts, 2))]
        self.debug = os.path.join(work, "debugcon")
        self.trace = os.path.join(work, "trace")
        self.monitor = os.path.join(work, "monitor")
        serial = []
        for path in self.com:
            open(path, "wb").close()
            if uarts:  # 0: a PC with no serial port at all
                serial += ["-serial", "file:" + path]
        self.argv = ["timeout", str(BOOT_BOUND), QEMU, "-nodefaults", "-display", "none", "-no-reboot", "-m", "16",
                     "-device", "VGA", "-drive", "file=%s,format=raw,if=ide,index=0" % image,
                     "-debugcon", "file:" + self.debug, "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                     "-trace", "serial_update_parameters", "-D", self.trace,
                     "-monitor", "unix:%s,server=on,wait=off" % self.monitor] + serial

    def debug_text(self):
        try:
            with open(self.debug, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def run(self):
        open(self.debug, "wb").close()
        proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if self.keys:
            # Typed once the program is about to start, into SeaBIOS's own keyboard buffer.
            harness.wait_for(lambda: b"READY" in self.debug_text() or proc.poll() is not None, "the DOS guest",
                             BOOT_BOUND)
            send_keys(self.monitor, self.keys)
        _, err = proc.communicate(timeout=BOOT_BOUND + 10)
        # isa-debug-exit: QEMU's status is the program's * 2 + 1.
        self.exit_status = (proc.returncode - 1) // 2 if proc.returncode % 2 == 1 else None
        self.returncode, self.stderr = proc.returncode, err.decode(errors="replace")
        parse_debug_text(self, self.debug_text())
        with open(self.trace) as f:
            self.line_settings = [l for l in f.read().splitlines() if l.startswith("serial_update_parameters")]
        return self

    def com_bytes(self, n):
        with open(self.com[n], "rb") as f:
            return f.read()


# Bochs's own ROM BIOS and the LGPL VGA BIOS (Debian: bochs, bochsbios, vgabios, bochs-term).
BOCHS = "bochs"
BOCHS_BIOS = "/usr/share/bochs/BIOS-bochs-latest"
VGA_BIOS = "/usr/share/vgabios/vgabios.bin"

# The keys as xterm's terminfo sends them, which Bochs's term display reads back into PC key strokes.
TERM_KEYS = {"a": b"a", "ret": b"\r", "up": b"\x1bOA", "f1": b"\x1bOP", "esc": b"\x1b"}


class BochsDos:
    """The same DOS boot on Bochs's own ROM BIOS, headless: its debugger on a pty of the test's, its
    term display on a pty Bochs makes (where the keys are typed), the debug console (port E9h) on
    its stdout, the UARTs on files, and every UART register write in its log, where the line's
    settings at each byte are read."""

    def __init__(self, work, program, uarts=2, keys=(), memory_kib=None):
        self.work, self.keys = work, keys
        image = dos_disk(work, program, memory_kib)
        self.com = [os.path.join(work, "com%d" % (n + 1)) for n in range(max(uarts, 2))]
        self.stdout, self.log = os.path.join(work, "bochs.out"), os.path.join(work, "bochs.log")
        lines = ["megs: 16", "romimage: file=" + BOCHS_BIOS, "vgaromimage: file=" + VGA_BIOS,
                 "ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14",
                 "ata0-master: type=disk, path=\"%s\", mode=flat, cylinders=1, heads=2, spt=32" % image,
                 "boot: disk", "port_e9_hack: enabled=1", "display_library: term", "log: " + self.log,
                 "panic: action=fatal", "error: action=report", "info: action=report",
                 # the UART's register writes, where it has UARTs (its log knows no module it has not)
                 "debug: action=ignore" + (", serial=report" if uarts else ""), "clock: sync=none"]
        for n, path in enumerate(self.com):
            open(path, "wb").close()
            lines.append("com%d: enabled=%d, mode=file, dev=\"%s\"" % (n + 1, 1 if uarts else 0, path))
        self.config = os.path.join(work, "bochsrc")
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")

    def run(self):
        master, slave = os.openpty()
        # Its debugger stops at the first instruction: "c" typed ahead lets it go on.
        os.write(master, b"c\n")
        errors = os.path.join(self.work, "bochs.err")
        with open(self.stdout, "wb") as out, open(errors, "wb") as err:
            proc = subprocess.Popen(harness.confined(["timeout", str(BOOT_BOUND), BOCHS, "-q", "-f", self.config]),
                                    stdin=slave, stdout=out, stderr=err, cwd=self.work, start_new_session=True,
                                    env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        screen = -1
        try:
            deadline = time.monotonic() + BOOT_BOUND
            typed = not self.keys
            while time.monotonic() < deadline and proc.poll() is None:
                if screen < 0:  # the pty this Bochs made for its display, as it names it
                    with open(errors, "rb") as f:
                        made = re.search(rb'connected to screen "(/dev/pts/\d+)"', f.read())
                    if made:
                        screen = os.open(made.group(1), os.O_RDWR | os.O_NOCTTY)
                        tty.setraw(screen)
                # Both ptys read, so that neither fills.
                ready, _, _ = select.select([master] + ([screen] if screen >= 0 else []), [], [], 0.2)
                for fd in ready:
                    try:
                        os.read(fd, 65536)
                    except OSError:
                        pass
                text = self.text()
                if not typed and screen >= 0 and b"READY\n" in text:
                    for key in self.keys:
                        os.write(screen, TERM_KEYS[key])
                        time.sleep(0.3)  # each its own stroke: an Esc alone, not the start of a sequence
                    typed = True
                if re.search(rb"\nSCREEN\n.*EXIT.", text, re.S):
                    break
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)  # a halted guest runs on: ours, by its group
            proc.wait()
            os.close(master)
            if screen >= 0:
                os.close(screen)
        parse_debug_text(self, self.text())
        self.exit_status = self.reported_status
        with open(self.log, errors="replace") as f:
            self.writes = re.findall(r"\[SER\s*\] com(\d) register write to\s+address: 0x([0-9a-f]+) = 0x([0-9a-f]+)",
                                     f.read())
        return self

    def text(self):
        with open(self.stdout, "rb") as f:
            return f.read()

    def com_bytes(self, n):
        with open(self.com[n], "rb") as f:
            return f.read()

    def sends(self, n):
        """Each byte written to UART n's transmitter, with the divisor and LCR the UART had then."""
        lcr, divisor, sent = 0, [0, 0], []
        for com, address, value in self.writes:
            if int(com) != n + 1:
                continue
            register, value = int(address, 16) & 7, int(value, 16)
            if register == 3:
                lcr = value
            elif register in (0, 1) and lcr & 0x80:
                divisor[register] = value
            elif register == 0:
                sent.append((value, divisor[0] | divisor[1] << 8, lcr))
        return sent
