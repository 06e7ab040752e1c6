"""Shared pieces of the end-to-end tests: confined runs, pseudo-terminal serial lines, tmux."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import json
import os
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

BIN = os.environ.get("PORTPRIME_BIN", "build/bin")
TEST_BIN = os.environ.get("PORTPRIME_TEST_BIN", "build/tests")
BUILD = os.environ.get("PORTPRIME_BUILD", "build")
DOS = os.environ.get("PORTPRIME_DOS", "build/dos")
DOS_PROBES = os.environ.get("PORTPRIME_DOS_PROBES", os.path.join(TEST_BIN, "dos-probes"))
CONFINE = os.environ.get("PORTPRIME_CONFINE", os.path.join(os.path.dirname(__file__), "confine"))

# The build's table of programs (CMakeLists.txt): name, BIOS port number, message, DOS name.
with open(os.environ.get("PORTPRIME_PROGRAMS_FILE", os.path.join(os.path.dirname(BIN), "programs.json"))) as _f:
    PROGRAMS = json.load(_f)
MESSAGES = {p["name"]: p["message"].encode() for p in PROGRAMS}
FIRST = PROGRAMS[0]["name"]  # the program a test of one program runs
PORTS = sorted({p["port"] for p in PROGRAMS})


def cpack(generator, where):
    """The build's packages of one generator, made in where."""
    subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", generator, "-B", where],
                   check=True, capture_output=True, timeout=300)
    return [os.path.join(where, f) for f in os.listdir(where) if os.path.isfile(os.path.join(where, f))]


# The port table's variables by BIOS port number, as the build made them from the program table.
with open(os.path.join(os.path.dirname(os.environ.get("PORTPRIME_PROGRAMS_FILE", os.path.join(
        os.path.dirname(BIN), "programs.json"))), "ports.json")) as _f:
    PORT_VARIABLES = json.load(_f)


def port_variable(port):
    """The variable naming port's device."""
    return PORT_VARIABLES[port]

# A run that takes longer than this has hung: the send waits about a second.
BOUND = 20


# A cross build's programs run under this emulator (qemu-user), named by the
# build; empty where they run as they are.
EMULATOR = shlex.split(os.environ.get("PORTPRIME_EMULATOR", ""))


def program(name):
    return os.path.join(BIN, name)


def not_under_emulator(test, why):
    """Skips a row that the emulator cannot show (what it does in place of the kernel), with
    why; the same code is proven where the programs run as they are."""
    if EMULATOR:
        test.skipTest("under %s: %s" % (os.path.basename(EMULATOR[0]), why))


def command(path, preload=None):
    """The argv that runs a program of the build, at path, with preload as its LD_PRELOAD."""
    if not EMULATOR:
        return (["env", "LD_PRELOAD=" + preload] if preload else []) + [path]
    # Set for the program alone: qemu-user itself is a program of this machine.
    return EMULATOR + (["-E", "LD_PRELOAD=" + preload] if preload else []) + [path]


def run_program(name, *args):
    """The argv that runs the build's program name with args."""
    return command(program(name)) + list(args)


def reachable_program(test, name, *args):
    """The argv that runs a copy of the build's program name, in a folder every user can enter,
    for a row run as another user: the clone may lie under one only root can enter (/root).
    The copy goes when test ends; run the argv with cwd=ANYONE_CWD."""
    where = tempfile.mkdtemp(prefix="portprime-anyone-")
    test.addCleanup(shutil.rmtree, where, True)
    os.chmod(where, 0o755)
    copy = os.path.join(where, name)
    shutil.copy2(program(name), copy)
    return command(copy) + list(args)


# A working folder every user can enter: qemu-user ends at once in one it cannot.
ANYONE_CWD = "/"


def confined(argv):
    """argv run so that no /dev/ttyS* of this machine can be reached."""
    return [CONFINE] + list(argv)


def prepared(setup, argv):
    """argv run after a shell snippet that changes the private namespace (mounts)."""
    return ["sh", "-ec", setup + '\nexec "$@"', "prepared"] + list(argv)


def private_lock_dir(path):
    """The snippet that puts path over the UUCP lock directories."""
    return ('mount --bind {p} /run/lock && {{ [ -L /var/lock ] || mount --bind {p} /var/lock; }}'
            .format(p=shlex.quote(path)))


# The system calls the tests wait on, by number in each architecture's own table
# (/proc/PID/syscall gives the number as the process's ABI numbers it).
SYSCALLS = {
    "x86_64": {7: "poll", 35: "nanosleep", 219: "restart_syscall", 257: "openat", 230: "clock_nanosleep",
               271: "ppoll"},
    "i386": {168: "poll", 162: "nanosleep", 0: "restart_syscall", 295: "openat", 267: "clock_nanosleep",
             309: "ppoll", 407: "clock_nanosleep", 414: "ppoll"},
    "aarch64": {73: "ppoll", 101: "nanosleep", 128: "restart_syscall", 56: "openat", 115: "clock_nanosleep"},
    "arm": {168: "poll", 162: "nanosleep", 0: "restart_syscall", 322: "openat", 265: "clock_nanosleep",
            336: "ppoll", 407: "clock_nanosleep", 414: "ppoll"},
}
WAITING = ("poll", "ppoll", "nanosleep", "clock_nanosleep", "restart_syscall")


# Each architecture's name in Debian, and whether its C char is signed.
DEBIAN_ARCH = {"x86_64": "amd64", "i386": "i386", "aarch64": "arm64", "arm": "armhf"}
SIGNED_CHAR = {"x86_64": True, "i386": True, "aarch64": False, "arm": False}


def elf_arch(path):
    """The architecture a program is built for, from its ELF header: EI_CLASS and e_machine."""
    with open(path, "rb") as f:
        header = f.read(20)
    machine = int.from_bytes(header[18:20], "little")
    return {(2, 62): "x86_64", (1, 3): "i386", (2, 183): "aarch64", (1, 40): "arm"}[(header[4], machine)]


def arch_of(pid):
    """The architecture of the program pid runs (for qemu-user, this machine's own)."""
    return elf_arch("/proc/%d/exe" % pid)


def syscall_of(pid):
    """The name of the system call pid is blocked in, or None when it is running or gone."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            first = f.read().split()[0]
        table = SYSCALLS[arch_of(pid)]
    except (OSError, IndexError, KeyError):
        return None
    return table.get(int(first), first) if first.lstrip("-").isdigit() else None


def full_pipe(test):
    """The write end of a pipe filled to the brim whose read end stays open, never read, until
    test ends; the caller closes the write end."""
    r, w = os.pipe()
    test.addCleanup(os.close, r)
    os.set_blocking(w, False)
    try:
        while True:
            os.write(w, b"x" * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(w, True)
    return w


def blocked_writer(test, fifo):
    """A writer blocked in open() until some reader opens the FIFO (made here)."""
    os.mkfifo(fifo)
    writer = subprocess.Popen([sys.executable, "-c", "open(%r, 'wb')" % fifo])
    test.addCleanup(writer.wait, BOUND)
    test.addCleanup(lambda: writer.poll() is None and writer.kill())
    wait_for(lambda: syscall_of(writer.pid) == "openat", "the writer to block")
    return writer


def assert_still_blocked(test, writer):
    # Once released, the writer leaves openat at once and exits.
    test.assertEqual(syscall_of(writer.pid), "openat", "the blocked writer was released")
    test.assertIsNone(writer.poll(), "the blocked writer was released")


def exe_of(pid):
    """The name of the program pid runs; under the emulator, the one the emulator runs."""
    try:
        exe = os.path.basename(os.readlink("/proc/%d/exe" % pid))
        if EMULATOR and exe == os.path.basename(EMULATOR[0]):
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
            return os.path.basename(argv[len(EMULATOR)].decode())
        return exe
    except (OSError, IndexError):
        return None



def confined_shell(argv):
    """The same, as one command line for a shell script."""
    return " ".join(shlex.quote(a) for a in confined(argv))


def port_env(*devices, **extra):
    """An environment naming every port (devices[n] for port n, no port for the rest), so that no
    default device is used."""
    env = dict(os.environ)
    for port, variable in enumerate(PORT_VARIABLES):
        env[variable] = devices[port] if port < len(devices) else ""
    env.update(extra)
    return env


def run(argv, env, stdout=subprocess.PIPE, timeout=BOUND, **kwargs):
    """Runs argv confined, in a session of its own (no controlling terminal)."""
    return subprocess.run(confined(argv), env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=timeout, start_new_session=True, **kwargs)


def drain(fd, wait=0.2):
    """What can be read from fd: waits up to wait for the first bytes, then until it goes quiet."""
    data = b""
    deadline = time.monotonic() + wait
    while True:
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        if not ready:
            return data
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk
        deadline = time.monotonic() + 0.05


class Line:
    """A pseudo-terminal standing in for a serial line: the program gets the
    slave's path, the test reads what was sent from the master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        attrs = termios.tcgetattr(self.slave)
        attrs[4] = attrs[5] = termios.B38400  # not what the programs set
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        self.initial = termios.tcgetattr(self.slave)

    def received(self, wait=0.2):
        """The bytes sent since the last call."""
        return drain(self.master, wait)

    def attrs(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class LineTestCase(unittest.TestCase):
    """A fresh line per port for each test: self.lines[port], with COM1 and COM2 as com1 and com2."""

    def setUp(self):
        self.lines = [Line() for _ in range(max(PORTS + [1]) + 1)]
        for line in self.lines:
            self.addCleanup(line.close)
        self.com1, self.com2 = self.lines[0], self.lines[1]
        self.tmp = tempfile.mkdtemp(prefix="portprime-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def env(self, com1=None, com2=None, **extra):
        devices = [line.path for line in self.lines]
        for port, device in ((0, com1), (1, com2)):
            if device is not None:
                devices[port] = device
        return port_env(*devices, **extra)

    def run_to_file(self, name, env, args=()):
        """Runs a program with stdout in a file; gives (status, stdout bytes)."""
        out_path = os.path.join(self.tmp, "out")
        with open(out_path, "wb") as out:
            result = run(run_program(name, *args), env, stdout=out)
        with open(out_path, "rb") as out:
            return result.returncode, out.read()


class Tmux:
    """A tmux server of the test's own, with a fresh socket, one pane."""

    def __init__(self, command, env, width=80, height=25):
        self.dir = tempfile.mkdtemp(prefix="portprime-tmux-")
        self.socket = os.path.join(self.dir, "socket")
        self.env = env
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              check=True, timeout=BOUND).stdout.decode()

    def screen(self):
        return self.tmux("capture-pane", "-p").split("\n")

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def pane_tty(self):
        return self.tmux("display-message", "-p", "#{pane_tty}").strip()

    def reading_raw(self):
        """Whether the program in the pane has the terminal in raw mode."""
        flags = subprocess.run(["stty", "-F", self.pane_tty(), "-a"], capture_output=True, timeout=BOUND)
        return b"-icanon" in flags.stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, timeout=BOUND)
        shutil.rmtree(self.dir, True)


# The stack each DOS program makes sure of before it starts (platform/dos/start.asm).
DOS_STACK_NEED = 512


def dos_image_end(name):
    """The offset past a .COM's image and .bss, from its link map."""
    path = os.path.join(BUILD, name + ".d", name + ".map")  # dos_program's work folder, beside the build's own
    with open(path) as f:
        return next(int(line.split()[3], 16) for line in f if line.split()[1:2] == ["__end"])


def dos_fits(name):
    """The least block, in paragraphs, a .COM's image, .bss and stack fit in, its PSP included."""
    return (dos_image_end(name) + DOS_STACK_NEED + 15) // 16


def wait_for(predicate, what, bound=BOUND):
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


# What no program under test may reach: confine's own list, checked here by a look of the
# harness's own that each is covered.
def _guarded():
    """The devices tests/confine covers, read from its own list (its DEVICES line)."""
    with open(CONFINE) as f:
        for line in f:
            if line.startswith("DEVICES="):
                return tuple(line.split("=", 1)[1].strip().strip("'").split())
    raise SystemExit("%s lists no DEVICES" % CONFINE)


GUARDED = _guarded()
COVERED = """
import glob, os, sys
for pattern in sys.argv[1:]:
    for dev in glob.glob(pattern):
        st = os.stat(dev)
        if (os.major(st.st_rdev), os.minor(st.st_rdev)) != (1, 3):
            sys.exit(dev + " is not covered")
"""


# CTest's code for a test that could not run here (SKIP_RETURN_CODE).
SKIPPED = 77


def uncovered(test, program, why):
    """A program of the table that this suite cannot cover: said by name and why, and under
    scripts/test ($PORTPRIME_REQUIRE_ALL) a failure, so that no program goes untested unseen."""
    message = "%s is not covered here: %s" % (program, why)
    if os.environ.get("PORTPRIME_REQUIRE_ALL"):
        test.fail(message)
    test.skipTest(message)


def skip_suite(why):
    """Ends a suite that cannot run here: skipped, with the reason, unless the run must prove every
    row ($PORTPRIME_REQUIRE_ALL, as scripts/test sets it), where it fails."""
    print("skipped: " + why, file=sys.stderr)
    sys.exit(1 if os.environ.get("PORTPRIME_REQUIRE_ALL") else SKIPPED)


def main(needs=()):
    """Runs the suite's tests; needs are the commands it cannot do without."""
    missing = [tool for tool in needs if not shutil.which(tool)]
    if missing:
        skip_suite("%s not installed" % ", ".join(missing))
    # Skip where no confinement can be made (confine says why), and refuse to run at all where
    # one is made but does not hold.
    status = subprocess.run(confined([sys.executable, "-c", COVERED, *GUARDED]), timeout=BOUND).returncode
    if status == SKIPPED:
        skip_suite("no confinement can be set up here (tests/confine)")
    if status != 0:
        raise SystemExit("the serial ports, consoles and virtual consoles are not covered; refusing to run")
    unittest.main(verbosity=2)


# The keys every key suite types: tmux key name (or literal text), the line keycodes prints for it.
TMUX_KEYS = [
    ("a", "1E 61"), ("Z", "2C 5A"), ("5", "06 35"), ("Space", "39 20"), ("Enter", "1C 0D"),
    ("BSpace", "0E 08"), ("Tab", "0F 09"), ("BTab", "0F 00"), ("C-a", "1E 01"), ("M-x", "2D 00"),
    ("F1", "3B 00"), ("F10", "44 00"), ("S-F1", "54 00"), ("C-F2", "5F 00"), ("M-F3", "6A 00"),
    ("F11", "85 00"), ("F12", "86 00"),
    ("Up", "48 00"), ("Down", "50 00"), ("Left", "4B 00"), ("Right", "4D 00"), ("Home", "47 00"),
    ("End", "4F 00"), ("PPage", "49 00"), ("NPage", "51 00"), ("IC", "52 00"), ("DC", "53 00"),
    ("C-Left", "73 00"), ("C-PPage", "84 00"),
    ("-l é", "00 82"),  # code page 437
]
