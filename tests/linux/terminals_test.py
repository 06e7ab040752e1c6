"""portprime-keys in the terminal emulators people use: real X key events, typed by xdotool, under Xvfb.

Each terminal runs with its default settings and its own TERM (xterm; urxvt
as rxvt-unicode-256color; st as st-256color), confined like every program,
and runs a shell script of the test's: the terminal's mode (stty -g), the
viewer with its output in a file, the mode again. Once the viewer has the
terminal raw, xdotool types the table's keys into the focused window, Esc
last. Each key must come out as a PC BIOS gives it on a US keyboard, but
where the table says the terminal cannot send it (it scrolls, pastes, or
sends what another key sends), and the mode must be as it was.
"""

import difflib
import os
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import harness

# (name, TERM it sets, argv before the command; the window's title is given with -title or -t).
TERMINALS = {
    "xterm": ["xterm", "-title", "{title}", "-e"],
    "urxvt": ["urxvt", "-title", "{title}", "-e"],
    "st": ["st", "-t", "{title}", "-e"],
}
CANNOT = object()  # the terminal cannot send the key: it keeps it for itself


def fkeys(modifier, codes, **exceptions):
    return [(modifier + "F%d" % (i + 1), code, exceptions.get("F%d" % (i + 1), {})) for i, code in
            enumerate(codes)]


# keysym as xdotool names it, the BIOS code (AH << 8 | AL; None: no key at all, nothing shown), and
# each terminal's exceptions.
XTERM_META = {"xterm": CANNOT}  # xterm's Alt sets the eighth bit of a character: a character of its own
KEYS = [
    ("a", 0x1E61, {}), ("shift+a", 0x1E41, {}), ("1", 0x0231, {}), ("space", 0x3920, {}),
    ("Return", 0x1C0D, {}), ("Tab", 0x0F09, {}), ("shift+Tab", 0x0F00, {}),
    ("BackSpace", 0x0E08, {}), ("ctrl+h", 0x2308, {}), ("ctrl+a", 0x1E01, {}),
    ("Up", 0x4800, {}), ("Down", 0x5000, {}), ("Left", 0x4B00, {}), ("Right", 0x4D00, {}),
    ("Home", 0x4700, {}), ("End", 0x4F00, {}), ("Prior", 0x4900, {}), ("Next", 0x5100, {}),
    ("Insert", 0x5200, {}), ("Delete", 0x5300, {}),
    *fkeys("", [0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600]),
    ("shift+Up", 0x4800, {}), ("shift+Down", 0x5000, {}), ("shift+Left", 0x4B00, {}), ("shift+Right", 0x4D00, {}),
    ("shift+Home", 0x4700, {}), ("shift+End", 0x4F00, {}), ("shift+Delete", 0x5300, {}),
    ("shift+Prior", 0x4900, {"xterm": CANNOT, "urxvt": CANNOT}),  # they scroll back
    ("shift+Next", 0x5100, {"xterm": CANNOT, "urxvt": CANNOT}),
    ("shift+Insert", 0x5200, {"xterm": CANNOT, "urxvt": CANNOT, "st": CANNOT}),  # they paste
    # urxvt's Shift adds ten to F1-F10: Shift-F1 and Shift-F2 are F11 and F12.
    *fkeys("shift+", [0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00, 0x8700,
                      0x8800], F1={"urxvt": 0x8500}, F2={"urxvt": 0x8600}),
    ("ctrl+Up", 0x8D00, {}), ("ctrl+Down", 0x9100, {}), ("ctrl+Left", 0x7300, {}), ("ctrl+Right", 0x7400, {}),
    ("ctrl+Home", 0x7700, {"st": 0x4700}),  # st sends Home for it, as for Alt with the editing keys ("ctrl+End", 0x7500, {}), ("ctrl+Prior", 0x8400, {}), ("ctrl+Next", 0x7600, {}),
    ("ctrl+Insert", 0x9200, {}), ("ctrl+Delete", 0x9300, {}),
    *fkeys("ctrl+", [0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6700, 0x8900,
                     0x8A00]),
    ("alt+x", 0x2D00, XTERM_META), ("alt+1", 0x7800, XTERM_META), ("alt+BackSpace", 0x0E00, XTERM_META),
    ("alt+Return", 0x1C00, XTERM_META), ("alt+Tab", 0xA500, XTERM_META),
    ("alt+Up", 0x9800, {}), ("alt+Down", 0xA000, {}), ("alt+Left", 0x9B00, {}), ("alt+Right", 0x9D00, {}),
    ("alt+Home", 0x9700, {"st": 0x4700}), ("alt+End", 0x9F00, {"st": 0x4F00}),
    ("alt+Prior", 0x9900, {"st": 0x4900}), ("alt+Next", 0xA100, {"st": 0x5100}),
    ("alt+Insert", 0xA200, {"st": 0x5200}), ("alt+Delete", 0xA300, {"st": 0x5300}),
    *fkeys("alt+", [0x6800, 0x6900, 0x6A00, 0x6B00, 0x6C00, 0x6D00, 0x6E00, 0x6F00, 0x7000, 0x7100, 0x8B00,
                    0x8C00]),
    # No BIOS key: keypad 5 with Num Lock off, and a character code page 437 lacks. Nothing shown.
    ("KP_Begin", None, {}), ("EuroSign", None, {}),
]


def expected(terminal):
    """The keys to type in terminal, and the lines the viewer must show for them."""
    typed, lines = [], []
    for keysym, code, exceptions in KEYS:
        code = exceptions.get(terminal, code)
        if code is CANNOT:
            continue
        typed.append(keysym)
        if code is not None:
            lines.append(("%02X %02X" % (code >> 8, code & 0xFF), keysym))
    return typed, lines


class TerminalsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="portprime-x-")
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(harness.confined(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                                      "-screen", "0", "1024x768x24"]),
                                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()  # written once the server takes clients
        if not number:
            raise AssertionError("Xvfb did not start")
        cls.env = dict(os.environ, DISPLAY=":" + number)
        for name in ("TERM", *harness.PORT_VARIABLES):
            cls.env.pop(name, None)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(harness.BOUND)
        shutil.rmtree(cls.tmp, True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=120, check=True).stdout

    def run_viewer(self, terminal):
        """Starts the viewer in terminal, types the keys; gives (lines shown, mode before, mode after)."""
        work = tempfile.mkdtemp(dir=self.tmp, prefix=terminal + "-")
        files = {n: os.path.join(work, n) for n in ("tty", "before", "after", "keys", "done")}
        script = os.path.join(work, "run")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ntty > %(tty)s\nstty -g > %(before)s\n" % files +
                    " ".join(harness.command(harness.program("portprime-keys"))) +
                    " > %(keys)s 2>&1\nstty -g > %(after)s\n: > %(done)s\n" % files)
        os.chmod(script, 0o755)
        title = "portprime-" + os.path.basename(work)
        argv = [a.format(title=title) for a in TERMINALS[terminal]] + [script]
        term = subprocess.Popen(harness.confined(argv), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: term.poll() is None and term.kill())
        window = self.xdotool("search", "--sync", "--name", title).split()[0]
        harness.wait_for(lambda: os.path.exists(files["before"]) and os.path.getsize(files["before"]) > 0,
                         "the terminal's shell to start")
        with open(files["tty"]) as f:
            tty = f.read().strip()
        harness.wait_for(lambda: self.raw(tty), "the viewer to set its terminal raw")
        self.xdotool("windowfocus", "--sync", window)
        typed, _ = expected(terminal)
        self.xdotool("key", "--delay", "120", *typed, "Escape")
        harness.wait_for(lambda: os.path.exists(files["done"]), "the viewer to end at Esc")
        term.wait(harness.BOUND)
        with open(files["keys"]) as k, open(files["before"]) as b, open(files["after"]) as a:
            return k.read().splitlines(), b.read(), a.read()

    @staticmethod
    def raw(tty):
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return not termios.tcgetattr(fd)[3] & termios.ICANON
        finally:
            os.close(fd)

    def test_keys_as_the_bios_gives_them(self):
        for terminal in TERMINALS:
            with self.subTest(terminal):
                if not shutil.which(TERMINALS[terminal][0]):
                    self.fail("%s is not installed" % terminal)
                shown, before, after = self.run_viewer(terminal)
                _, lines = expected(terminal)
                want = [code for code, _ in lines] + ["01 1B"]
                match = difflib.SequenceMatcher(a=want, b=shown, autojunk=False)
                right = sum(block.size for block in match.get_matching_blocks())
                wrong = ["%s: %s, shown %s" % (lines[i][1] if i < len(lines) else "Escape", want[i],
                                                " ".join(shown[j1:j2]) or "nothing")
                         for tag, i1, i2, j1, j2 in match.get_opcodes() if tag != "equal"
                         for i in range(i1, max(i2, i1 + 1)) if i < len(want)]
                print("%s: %d of %d lines as the BIOS gives them, %d lines more shown" % (
                    terminal, right, len(want), len(shown) - right))
                self.assertEqual(shown, want, "\n".join(wrong))
                self.assertEqual(after, before, "the terminal's mode as it was")


if __name__ == "__main__":
    harness.main(needs=("Xvfb", "xdotool"))
