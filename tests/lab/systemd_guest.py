"""The plug-in lab's guest: Debian with systemd and udev as PID 1, in QEMU, and a USB serial adapter.

The guest's root is Debian's own userland, made by mmdebstrap, with Debian's
generic kernel (fetched with apt-get download, installed only in that root);
both are cached in $PORTPRIME_LAB_CACHE. Each boot gets a fresh copy, with
the project's .deb installed by dpkg and the scenario's units enabled by
systemctl, both run in the copy, made into an ext4 disk.

QEMU's UARTs: the first is the kernel's console (a file), the second the
built-in line (a file that counts its bytes), the third the control line to
plugin-guest.sh (a socket). The adapter is QEMU's usb-serial, an FTDI
FT232 on the guest's xHCI, on a file chardev of its own, plugged and
unplugged through QMP. No serial device of this machine is ever given to QEMU.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import glob
import json
import os
import re
import shutil
import socket
import subprocess
import time

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
CACHE = os.path.join(os.environ.get("PORTPRIME_LAB_CACHE",
                                    os.path.join(os.path.expanduser("~"), ".cache", "portprime-lab")), "systemd")
QEMU = "qemu-system-x86_64"
# Boot to power-off under TCG is about 20 s here; a boot that waited out a
# device's 90 s job time-out would still end within it.
BOOT_BOUND = 240
PACKAGES = "systemd,systemd-sysv,udev,kmod,initramfs-tools,linux-base"
ADAPTER_ID = "adapter"
# The udev link to the adapter's tty, from QEMU's strings and the serial number.
ADAPTER_LINK = "serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0"
RULE_EXAMPLE = "/usr/share/doc/portprime/examples/60-portprime.rules"


def codename():
    with open("/etc/os-release") as f:
        return re.search(r"^VERSION_CODENAME=(\S+)", f.read(), re.M).group(1)


def fetched():
    """The cached root: (root folder, kernel, initrd), made the first time."""
    root = os.path.join(CACHE, "root")
    stamp = os.path.join(CACHE, "complete-" + PACKAGES)  # a root of other packages is made anew
    if not os.path.exists(stamp):
        shutil.rmtree(CACHE, True)
        os.makedirs(CACHE)
        depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True, text=True,
                                 check=True, timeout=120).stdout
        image = re.search(r"Depends: (linux-image-\S+-amd64)", depends).group(1)
        subprocess.run(["apt-get", "download", image], cwd=CACHE, check=True, capture_output=True, timeout=600)
        kernel_deb = glob.glob(os.path.join(CACHE, image + "_*.deb"))[0]
        hook = 'cp %s "$1/tmp/kernel.deb" && chroot "$1" dpkg -i /tmp/kernel.deb && rm "$1/tmp/kernel.deb"' % kernel_deb
        subprocess.run(["mmdebstrap", "--variant=minbase", "--mode=root", "--include=" + PACKAGES,
                        "--customize-hook=" + hook, codename(), root], check=True, capture_output=True, timeout=1200)
        os.remove(kernel_deb)
        open(stamp, "w").close()
    kernel = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))[0]
    initrd = glob.glob(os.path.join(root, "boot", "initrd.img-*"))[0]
    return root, kernel, initrd


LAB_UNIT = """[Unit]
Description=The plug-in lab's driver
After=multi-user.target

[Service]
Type=simple
ExecStart=/usr/local/sbin/portprime-lab

[Install]
WantedBy=multi-user.target
"""


class Boot:
    """One scenario's machine: made from the cached root, booted once, driven through its steps."""

    def __init__(self, work, deb, enable=(), rule=False, steps=(), adapter_at_boot=False, serial="lab1"):
        self.work = work
        self.steps = list(steps)
        self.adapter_at_boot = adapter_at_boot
        self.serial = serial
        self.files = {name: os.path.join(work, name) for name in ("console", "builtin", "adapter")}
        base, self.kernel, self.initrd = fetched()
        root = os.path.join(work, "root")
        subprocess.run(["cp", "-a", base, root], check=True, timeout=300)
        try:
            shutil.copy(deb, os.path.join(root, "tmp", "portprime.deb"))
            self.chroot(root, "dpkg", "-i", "/tmp/portprime.deb")
            os.replace(os.path.join(root, "tmp", "portprime.deb"), os.path.join(root, "root", "portprime.deb"))
            shutil.copy(os.path.join(HERE, "plugin-guest.sh"), os.path.join(root, "usr/local/sbin/portprime-lab"))
            os.makedirs(os.path.join(root, "usr/local/lib/portprime-lab"))
            shutil.copy(os.path.join(HERE, "uart.sh"), os.path.join(root, "usr/local/lib/portprime-lab/uart.sh"))
            with open(os.path.join(root, "etc/systemd/system/portprime-lab.service"), "w") as f:
                f.write(LAB_UNIT)
            os.makedirs(os.path.join(root, "etc/portprime-lab"))
            with open(os.path.join(root, "etc/portprime-lab/steps"), "w") as f:
                f.write(" ".join(self.steps) + "\n")
            with open(os.path.join(root, "etc/portprime-lab/adapter"), "w") as f:
                f.write(ADAPTER_LINK % serial + "\n")
            self.chroot(root, "systemctl", "enable", "portprime-lab.service", *enable)
            if rule:  # the package's example, installed as its comment says
                self.chroot(root, "cp", RULE_EXAMPLE, "/etc/udev/rules.d/")
            self.disk = os.path.join(work, "disk.img")
            subprocess.run(["mke2fs", "-q", "-t", "ext4", "-d", root, "-L", "root", self.disk, "2G"],
                           check=True, capture_output=True, timeout=300)
        finally:
            shutil.rmtree(root, True)

    @staticmethod
    def chroot(root, *argv):
        subprocess.run(["chroot", root, *argv], check=True, capture_output=True, timeout=120,
                       env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C"})

    def run(self):
        """Boots, answers the guest's PLUG and UNPLUG, and gives the control line's report lines."""
        control_path, qmp_path = os.path.join(self.work, "control"), os.path.join(self.work, "qmp")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(control_path)
        listener.listen(1)
        adapter = ["-device", "usb-serial,bus=xhci.0,chardev=line,id=%s,serial=%s" % (ADAPTER_ID, self.serial)]
        argv = ["timeout", str(BOOT_BOUND), QEMU, "-nodefaults", "-display", "none", "-no-reboot",
                "-m", "512", "-kernel", self.kernel, "-initrd", self.initrd,
                "-append", "root=/dev/vda rw console=uart8250,io,0x3f8,115200 quiet panic=-1",
                "-drive", "file=%s,format=raw,if=virtio" % self.disk,
                "-serial", "file:" + self.files["console"], "-serial", "file:" + self.files["builtin"],
                "-chardev", "socket,id=control,path=" + control_path, "-serial", "chardev:control",
                "-chardev", "file,id=line,path=" + self.files["adapter"],
                "-device", "qemu-xhci,id=xhci",
                "-qmp", "unix:%s,server=on,wait=off" % qmp_path] + (adapter if self.adapter_at_boot else [])
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = []
        self.settles = []
        control = reader = qmp = None
        try:
            control = self.accept(listener, proc)
            control.settimeout(BOOT_BOUND)
            qmp = Qmp(qmp_path)
            reader = control.makefile("rb")
            for line in reader:
                line = line.decode(errors="replace").strip()
                lines.append(line)
                if line.startswith("SETTLED "):  # what the lines were sent by now
                    self.settles.append((len(self.sent("builtin")), len(self.sent("adapter"))))
                if line == "PLUG":
                    qmp.command("device_add", driver="usb-serial", bus="xhci.0", chardev="line", id=ADAPTER_ID,
                                serial=self.serial)
                elif line == "UNPLUG":
                    qmp.command("device_del", id=ADAPTER_ID)
                elif line == "DONE":
                    break
            proc.wait(BOOT_BOUND)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            for closable in (qmp and qmp.file, qmp and qmp.sock, reader, control, listener):
                if closable:
                    closable.close()
            proc.stdout.close()
            proc.stderr.close()
        return Report(lines, proc.returncode, self)

    @staticmethod
    def accept(listener, proc):
        """The control line's connection, made as QEMU starts; an error with QEMU's own if it ends first."""
        listener.settimeout(0.2)
        deadline = time.monotonic() + BOOT_BOUND
        while time.monotonic() < deadline:
            try:
                return listener.accept()[0]
            except socket.timeout:
                if proc.poll() is not None:
                    raise AssertionError("QEMU ended at once: " + proc.stderr.read().decode(errors="replace"))
        raise AssertionError("QEMU never connected its control line")

    def sent(self, which):
        """The bytes a UART or the adapter was sent, as QEMU wrote them to its file."""
        with open(self.files[which], "rb") as f:
            return f.read()

    def console(self):
        with open(self.files["console"], "rb") as f:
            return f.read().decode(errors="replace")


class Qmp:
    """QEMU's machine protocol, for device_add and device_del."""

    def __init__(self, path):
        harness.wait_for(lambda: os.path.exists(path), "QEMU's QMP socket", BOOT_BOUND)
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.settimeout(BOOT_BOUND)
        self.sock.connect(path)
        self.file = self.sock.makefile("rwb")
        self.reply()  # the greeting
        self.command("qmp_capabilities")

    def reply(self):
        while True:
            message = json.loads(self.file.readline())
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        self.file.flush()
        reply = self.reply()
        if "error" in reply:
            raise AssertionError("QMP %s: %s" % (name, reply["error"]))
        return reply


class Report:
    """What the guest said: its state at the end of the boot, its settles, the units' journal."""

    def __init__(self, lines, status, boot):
        self.lines, self.status, self.boot = lines, status, boot
        self.fields = {}
        self.journal = []
        for line in lines:
            key, _, rest = line.partition(" ")
            if key == "JOURNAL":
                self.journal.append(json.loads(rest))
            else:
                self.fields.setdefault(key, []).append(rest)

    def first(self, key):
        return self.fields.get(key, [""])[0]

    def output(self, unit):
        """What one instance wrote to its stdout and stderr (one stream), entry by entry."""
        return [e for e in self.journal if e.get("_SYSTEMD_UNIT") == unit and e.get("_TRANSPORT") == "stdout"]

    def runs(self, unit, message):
        """The program's messages from one instance, each with the journal's record of its writer."""
        return [e for e in self.output(unit) if e.get("MESSAGE") == message]

    def told(self, unit, program):
        """The instance's verbose lines: what became of the port, run by run."""
        return [e["MESSAGE"] for e in self.output(unit) if str(e.get("MESSAGE")).startswith(program + ": ")]

    def results(self, unit):
        """systemd's job results for the unit's runs (done, failed, dependency...)."""
        return [e["JOB_RESULT"] for e in self.journal if e.get("UNIT") == unit and "JOB_RESULT" in e]

    def text(self):
        return "\n".join(self.lines) + "\n--- console ---\n" + self.boot.console()[-3000:]
