"""The lab: the programs on a PC that QEMU emulates (TCG), where the pseudo-terminal tests cannot reach.

Linux guest: a Debian cloud kernel with an initramfs of busybox, the static
programs and the lab's helper. The guest has two 16550 UARTs, driven by the
kernel's 8250 driver, each on a file or a socket of the test's own: the
first (I/O port 3F8h) is the kernel's console, the second (2F8h) the line
the checks prime. The guest finds their device names itself, by I/O port,
so no device name of this machine appears here. DOS guest: SeaBIOS, with its own INT 10h, 13h,
14h and 16h over QEMU's VGA, disk, 16550 and keyboard, and a boot sector of
the lab's (tests/lab/dosboot.asm) in place of DOS.

The kernel and busybox are fetched with apt-get download into a cache
($PORTPRIME_LAB_CACHE, default ~/.cache/portprime-lab); nothing is installed.
No serial device of this machine is ever given to QEMU.
"""

import concurrent.futures
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lab"))
import initramfs  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STATIC = os.environ.get("PORTPRIME_STATIC_BIN", "")  # the build's PORTPRIME_LAB_PROGRAMS
CACHE = os.environ.get("PORTPRIME_LAB_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "portprime-lab"))
QEMU = "qemu-system-x86_64"
BOOT_BOUND = 120  # seconds for one emulated machine, boot to power-off, under TCG

MESSAGE = harness.MESSAGES
MODEM_BITS = {"CTS": 0x10, "DSR": 0x20, "RI": 0x40, "CD": 0x80}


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
uart() {
    for d in /sys/class/tty/*; do
        [ -e "$d/device" ] && [ "$(cat "$d/port" 2>/dev/null)" = "$1" ] && { echo "/dev/${d##*/}"; return; }
    done
}
CONSOLE=$(uart 0x3F8)
LINE=$(uart 0x2F8)
echo "LAB start"
. /check.sh
echo "LAB end"
poweroff -f
"""


class Guest:
    """One Linux boot: the check script in the initramfs, the console's UART and the line's on chardevs."""

    def __init__(self, work, check, line="file"):
        self.work = work
        self.console = os.path.join(work, "console")
        self.line = os.path.join(work, "line")
        kernel, busybox = fetched()
        files = {"init": self.write("init", INIT), "check.sh": self.write("check.sh", check),
                 "bin/busybox": busybox}
        for name in (*harness.MESSAGES, "portprime-labprobe"):
            files["bin/" + name] = os.path.join(STATIC, name)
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
        if hasattr(self, "socket"):
            harness.wait_for(lambda: os.path.exists(self.socket) or proc.poll() is not None, "QEMU's socket",
                             BOOT_BOUND)
            peer = socket.socket(socket.AF_UNIX)
            peer.connect(self.socket)  # and never read from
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

    def line_bytes(self):
        with open(self.line, "rb") as f:
            return f.read()


def prompt(mon):
    """Reads the monitor's answer up to its next prompt."""
    seen = b""
    while not seen.endswith(b"(qemu) "):
        chunk = mon.recv(4096)
        if not chunk:
            raise AssertionError("QEMU's monitor went away")
        seen += chunk


class Dos:
    """One DOS boot on SeaBIOS: the boot sector, then the .COM; COM1 and COM2 on files."""

    def __init__(self, work, program, uarts=True, keys=()):
        self.work, self.keys = work, keys
        image = os.path.join(work, "disk.img")
        boot = os.path.join(work, "boot.bin")
        subprocess.run(["nasm", "-f", "bin", "-o", boot, os.path.join(HERE, "lab", "dosboot.asm")], check=True,
                       timeout=60)
        with open(boot, "rb") as f, open(os.path.join(harness.DOS, program), "rb") as c:
            data = f.read() + c.read()
        with open(image, "wb") as f:
            f.write(data.ljust(64 * 512, b"\0"))
        self.com = [os.path.join(work, "com1"), os.path.join(work, "com2")]
        self.debug = os.path.join(work, "debugcon")
        self.trace = os.path.join(work, "trace")
        self.monitor = os.path.join(work, "monitor")
        serial = []
        for path in self.com:
            open(path, "wb").close()
            if uarts:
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
            mon = socket.socket(socket.AF_UNIX)
            mon.settimeout(BOOT_BOUND)
            mon.connect(self.monitor)
            prompt(mon)
            for key in self.keys:
                mon.sendall(b"sendkey %s\n" % key.encode())
                prompt(mon)  # the key is in before the next one goes
            mon.close()
        _, err = proc.communicate(timeout=BOOT_BOUND + 10)
        # isa-debug-exit: QEMU's status is the program's * 2 + 1.
        self.exit_status = (proc.returncode - 1) // 2 if proc.returncode % 2 == 1 else None
        self.returncode, self.stderr = proc.returncode, err.decode(errors="replace")
        text = self.debug_text()
        output, _, screen = text.partition(b"\nSCREEN\n")
        self.output = output.split(b"READY\n", 1)[-1]
        self.rows = [screen[i * 81:i * 81 + 80].decode("latin-1") for i in range(25)]
        self.cursor = tuple(screen[25 * 81:25 * 81 + 2])
        with open(self.trace) as f:
            self.line_settings = [l for l in f.read().splitlines() if l.startswith("serial_update_parameters")]
        return self

    def com_bytes(self, n):
        with open(self.com[n], "rb") as f:
            return f.read()


# The guest's first UART is the kernel's console, its second the line: the programs of ports 0 and 1.
BY_PORT = {p["port"]: p["name"] for p in harness.PROGRAMS}
ON_CONSOLE, ON_LINE = BY_PORT[0], BY_PORT[1]

# The line's program on the line, both port variables set, its output kept apart from the
# console's LAB lines.
PRIME2 = "env PORTPRIME_COM1= PORTPRIME_COM2=$LINE sh -c 'exec %s > /tmp/out'" % ON_LINE

LINUX_CHECKS = {
    # The line preset far from 9600 8N1, with HUPCL; its program primes it.
    "primes the line": ("file", """
stty -F $LINE 1200 cs7 parenb parodd cstopb hupcl
portprime-labprobe run -- %s
echo "LAB out $(cat /tmp/out)"
echo "LAB stty $(stty -F $LINE -a | tr '\\n' ' ')"
""" % PRIME2),
    # COM1 on the first UART, which here is the kernel's console (and COM1's default device).
    "refuses the console": ("file", """
stty -F $CONSOLE -g > /tmp/before
PORTPRIME_COM1=$CONSOLE PORTPRIME_COM2= portprime-labprobe run -- sh -c 'exec %s > /tmp/out'
stty -F $CONSOLE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
echo "LAB console /dev/$(cat /sys/class/tty/console/active) $CONSOLE"
echo "LAB speed $(stty -F $CONSOLE speed)"
""" % ON_CONSOLE),
    # Devices that are no serial line, the guest's own: each left unopened for writing, the
    # console's settings and stream untouched, nothing of the program's in the kernel's log
    # (which shows a written 0xFF as \\xff).
    "devices that are not lines": ("file", """
stty -F $CONSOLE -g > /tmp/before
for dev in /dev/console /dev/tty0 /dev/tty1 /dev/kmsg /dev/mem; do
    [ -e $dev ] || continue
    PORTPRIME_COM1=$dev PORTPRIME_COM2= %s > /tmp/out
    echo "LAB tried $dev $? $(cat /tmp/out)"
done
stty -F $CONSOLE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
dmesg > /tmp/log
echo "LAB log $(( $(tr -cd '\\377' < /tmp/log | wc -c) + $(grep -c -F '\\xff' /tmp/log) ))"
""" % ON_CONSOLE),
    # The far end never reads: the UART stalls once the socket's buffer is full.
    "stuck line": ("socket", """
portprime-labprobe fill $LINE -- %s
""" % PRIME2),
    "held by flock": ("file", """
stty -F $LINE -g > /tmp/before
portprime-labprobe flock $LINE -- %s
stty -F $LINE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
""" % PRIME2),
    "held in exclusive mode": ("file", """
stty -F $LINE -g > /tmp/before
portprime-labprobe excl $LINE -- %s
stty -F $LINE -g > /tmp/after
cmp -s /tmp/before /tmp/after && echo "LAB same yes" || echo "LAB same no"
""" % PRIME2),
    "modem lines in AL": ("file", """
PORTPRIME_COM1= PORTPRIME_COM2=$LINE portprime-labprobe status 1
echo "LAB lines $(grep '^1:' /proc/tty/driver/serial)"
"""),
}

DOS_CHECKS = {
    **{p["dos"]: dict(program=p["dos"]) for p in harness.PROGRAMS if p["port"] < 2},  # the PC has two UARTs
    "no serial ports": dict(program=harness.PROGRAMS[0]["dos"], uarts=False),
    "KEYCODES.COM": dict(program="KEYCODES.COM", keys=("a", "ret", "up", "f1", "esc")),
}


class LabTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name in (*harness.MESSAGES, "portprime-labprobe"):
            if not os.path.exists(os.path.join(STATIC, name)):
                harness.skip_suite("no static %s in %s (PORTPRIME_LAB_PROGRAMS): build them with cmake --preset "
                                   "static && cmake --build --preset static" % (name, STATIC))
        cls.work = tempfile.mkdtemp(prefix="portprime-lab-")
        started = time.monotonic()
        fetched()
        cls.setup_time = time.monotonic() - started

        def linux(item):
            name, (line, check) = item
            work = os.path.join(cls.work, re.sub(r"\W", "_", name))
            os.mkdir(work)
            return name, Guest(work, check, line).run()

        def dos(item):
            name, options = item
            work = os.path.join(cls.work, "dos_" + re.sub(r"\W", "_", name))
            os.mkdir(work)
            return name, Dos(work, **options).run()

        started = time.monotonic()
        # Every boot at once: each is one emulated CPU.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            cls.linux = dict(pool.map(linux, LINUX_CHECKS.items()))
            cls.dos = dict(pool.map(dos, DOS_CHECKS.items()))
        cls.run_time = time.monotonic() - started
        print("lab: set-up %.1f s, %d boots in %.1f s" % (cls.setup_time, len(LINUX_CHECKS) + len(DOS_CHECKS),
                                                         cls.run_time), file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def guest(self, name):
        g = self.linux[name]
        self.assertIn("end", g.results, "the guest did not finish (status %s):\n%s\n%s" % (
            g.returncode, g.console_bytes[-2000:].decode("latin-1"), g.stderr))
        return g

    def test_linux_guest(self):
        with self.subTest("primes the line"):
            g = self.guest("primes the line")
            self.assertEqual(g.results["status"], ["0"])
            self.assertEqual(g.line_bytes(), b"\xff", "exactly one 0xFF on the UART")
            self.assertEqual(g.results["out"], [MESSAGE[ON_LINE].decode()])
            stty = g.results["stty"][0].split()
            self.assertIn("9600", stty)
            for flag in ("cs8", "-parenb", "-cstopb", "-hupcl", "clocal", "-crtscts"):
                self.assertIn(flag, stty)

        with self.subTest("refuses the console"):
            g = self.guest("refuses the console")
            active, console = g.results["console"][0].split()
            self.assertEqual(active, console, "the first UART is the kernel's console")
            self.assertEqual(g.results["speed"], ["115200"])
            self.assertEqual(g.results["status"], ["0"])
            self.assertEqual(g.results["same"], ["yes"], "the console's settings changed")
            self.assertNotIn(b"\xff", g.console_bytes, "0xFF reached the console")

        with self.subTest("devices that are not lines"):
            g = self.guest("devices that are not lines")
            tried = [t.split(" ", 2) for t in g.results["tried"]]
            self.assertIn("/dev/console", [t[0] for t in tried])
            self.assertIn("/dev/kmsg", [t[0] for t in tried])
            self.assertIn("/dev/mem", [t[0] for t in tried])
            for dev, status, out in tried:
                self.assertEqual((dev, status, out), (dev, "0", MESSAGE[ON_CONSOLE].decode()))
            self.assertEqual(g.results["same"], ["yes"], "the console's settings changed")
            self.assertEqual(g.results["log"], ["0"], "the program wrote to the kernel's log")
            self.assertNotIn(b"\xff", g.console_bytes, "0xFF reached the console")

        with self.subTest("stuck line"):
            g = self.guest("stuck line")
            self.assertGreater(int(g.results["queued"][0]), 0, "the line was not stuck")
            self.assertEqual(g.results["status"], ["0"])
            self.assertLess(int(g.results["elapsed_ms"][0]), 3000, "the send's budget is about a second")

        for name in ("held by flock", "held in exclusive mode"):
            with self.subTest(name):
                g = self.guest(name)
                self.assertEqual(g.results["status"], ["0"])
                self.assertEqual(g.results["same"], ["yes"])
                self.assertEqual(g.line_bytes(), b"")

        with self.subTest("modem lines in AL"):
            g = self.guest("modem lines in AL")
            ax = int(g.results["ax"][0], 16)
            lines = g.results["lines"][0].split()[-1].split("|")
            expected = sum(bit for name, bit in MODEM_BITS.items() if name in lines)
            self.assertEqual(ax & 0xFF, expected, "AL against the driver's own view: %s" % lines)
            self.assertEqual(ax & 0x8000, 0)

    def test_dos_guest(self):
        for name, program, port in ((p["dos"], p["name"], p["port"]) for p in harness.PROGRAMS if p["port"] < 2):
            with self.subTest(name):
                d = self.dos[name]
                self.assertEqual(d.exit_status, 0, d.stderr)
                self.assertEqual(d.output, MESSAGE[program])
                self.assertEqual(d.com_bytes(port), b"\xff")
                self.assertEqual(d.com_bytes(1 - port), b"")
                self.assertEqual(d.rows[0].rstrip(), MESSAGE[program].decode())
                self.assertEqual([r for r in d.rows[1:] if r.strip()], [], "the rest of the screen blank")
                self.assertEqual(d.cursor, (0, 29))
                self.assertIn("baudrate=9600 parity='N' data=8 stop=1", d.line_settings[-1])

        with self.subTest("no serial ports"):
            d = self.dos["no serial ports"]
            self.assertEqual(d.exit_status, 0, d.stderr)
            self.assertEqual(d.output, MESSAGE[harness.PROGRAMS[0]["name"]])

        with self.subTest("KEYCODES.COM"):
            d = self.dos["KEYCODES.COM"]
            self.assertEqual(d.exit_status, 0, d.stderr)
            self.assertEqual(d.output, b"1E 61\r\n1C 0D\r\n48 00\r\n3B 00\r\n01 1B\r\n")


if __name__ == "__main__":
    harness.main(needs=("qemu-system-x86_64", "apt-get", "dpkg-deb"))
