"""portprime-keys in the terminal emulators people use: real X key events, typed by xdotool, under Xvfb.

Each terminal runs with its default settings and its own TERM (xterm; urxvt
as rxvt-unicode-256color; st as st-256color; sakura, a VTE terminal, as
xterm-256color; mlterm; kitty as xterm-kitty, drawn by Mesa's software
renderer; tmux and GNU screen inside xterm, as tmux or screen set it),
confined like every program, and runs a shell script of the test's: the
terminal's mode (stty -g), the viewer with its output in a file, the mode
again. Once the viewer has the terminal raw, xdotool types the table's keys
into the focused window, Esc last. Each key must come out as a PC BIOS
gives it on a US keyboard, but where the table says the terminal cannot
send it (it scrolls, pastes, or sends what another key sends), and the mode
must be as it was.

The keypad is typed as the viewer has it: in keypad-transmit mode (smkx),
which is also the keypad's application mode. Xvfb starts with Num Lock off,
so KP_Home ... KP_Delete are the keys without it; KP_0 ... KP_Decimal are
the keysyms Num Lock gives, which xdotool types with the level they need.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import difflib
import os
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import harness

# Each terminal's argv before the command, and how xdotool finds its window: by the title
# given, or by the class where the terminal takes no title ({dir} is a folder of the run's own).
TERMINALS = {
    "xterm": (["xterm", "-title", "{title}", "-e"], "--name"),
    "urxvt": (["urxvt", "-title", "{title}", "-e"], "--name"),
    "st": (["st", "-t", "{title}", "-e"], "--name"),
    "sakura": (["sakura", "--class={title}", "-e"], "--class"),
    "mlterm": (["mlterm", "-T", "{title}", "-e"], "--name"),
    "kitty": (["kitty", "--title", "{title}"], "--name"),
    "tmux": (["xterm", "-title", "{title}", "-e", "tmux", "-S", "{dir}/tmux", "-f", "/dev/null", "new-session"],
             "--name"),
    "screen": (["xterm", "-title", "{title}", "-e", "screen", "-c", "/dev/null"], "--name"),
}
PACKAGES = ("xterm", "urxvt", "st", "sakura", "mlterm", "kitty", "tmux", "screen")  # the commands each needs
CANNOT = object()  # the terminal cannot send the key: it keeps it for itself


def fkeys(modifier, codes, **exceptions):
    return [(modifier + "F%d" % (i + 1), code, exceptions.get("F%d" % (i + 1), {})) for i, code in
            enumerate(codes)]


# keysym as xdotool names it, the BIOS code (AH << 8 | AL; None: no key at all, nothing shown), and
# each terminal's exceptions.
# xterm's Alt sets the eighth bit of a character, a character of its own, and so does mlterm's,
# which sends Backspace, Enter and Tab without it.
XTERM_META = {"xterm": CANNOT, "mlterm": CANNOT}
# What a terminal run inside another gets is what the outer one sends: tmux and screen in xterm
# take xterm's exceptions, and add their own.
OUTER = {"tmux": "xterm", "screen": "xterm"}
# Shift with the editing keys and with F11, which sakura (VTE) keeps for scrolling, pasting and
# its full screen, as it does F11 itself.
SAKURA = {"sakura": CANNOT}
# The keys mlterm keeps for its own shortcuts: Ctrl with F1-F4 opens and switches ptys, Shift
# with F1-F7 splits and switches its screens, Shift with Up, Down, PgUp and PgDn scrolls, and
# Shift+Insert pastes.
MLTERM = {"mlterm": CANNOT}


def keypad_character(keysym, code, main_block, terminals):
    """A keypad key that the terminals named send as its character, which a key of the main
    block sends too, so that no program on them can tell the two apart: it is given as that key."""
    return keysym, code, {t: main_block for t in terminals}


# With Num Lock, every terminal sends the keypad's digits and point as characters, even in
# keypad-transmit mode; st and kitty send + - * so too.
NUM_LOCK_DIGITS = [keypad_character("KP_%d" % d, bios, top, TERMINALS) for d, bios, top in (
    (7, 0x4737, 0x0837), (8, 0x4838, 0x0938), (9, 0x4939, 0x0A39), (4, 0x4B34, 0x0534), (5, 0x4C35, 0x0635),
    (6, 0x4D36, 0x0736), (1, 0x4F31, 0x0231), (2, 0x5032, 0x0332), (3, 0x5133, 0x0433), (0, 0x5230, 0x0B30))]
NUM_LOCK_DIGITS.append(keypad_character("KP_Decimal", 0x532E, 0x342E, TERMINALS))
SENDS_OPERATORS = ("st", "kitty")
KEYS = [
    ("a", 0x1E61, {}), ("shift+a", 0x1E41, {}), ("1", 0x0231, {}), ("space", 0x3920, {}),
    ("Return", 0x1C0D, {}), ("Tab", 0x0F09, {}), ("shift+Tab", 0x0F00, {}),
    ("BackSpace", 0x0E08, {}), ("ctrl+h", 0x2308, {}), ("ctrl+a", 0x1E01, {"screen": CANNOT}),  # screen's command key
    ("Up", 0x4800, {}), ("Down", 0x5000, {}), ("Left", 0x4B00, {}), ("Right", 0x4D00, {}),
    ("Home", 0x4700, {}), ("End", 0x4F00, {}), ("Prior", 0x4900, {}), ("Next", 0x5100, {}),
    ("Insert", 0x5200, {}), ("Delete", 0x5300, {}),
    *fkeys("", [0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600],
           F11=SAKURA),
    ("shift+Up", 0x4800, MLTERM), ("shift+Down", 0x5000, MLTERM), ("shift+Left", 0x4B00, {}),
    ("shift+Right", 0x4D00, {}),
    ("shift+Home", 0x4700, SAKURA), ("shift+End", 0x4F00, SAKURA), ("shift+Delete", 0x5300, {}),
    ("shift+Prior", 0x4900, {"xterm": CANNOT, "urxvt": CANNOT, **SAKURA, **MLTERM}),  # they scroll back
    ("shift+Next", 0x5100, {"xterm": CANNOT, "urxvt": CANNOT, **SAKURA, **MLTERM}),
    ("shift+Insert", 0x5200, {"xterm": CANNOT, "urxvt": CANNOT, "st": CANNOT, "kitty": CANNOT, **SAKURA, **MLTERM}),  # they paste
    # urxvt's Shift adds ten to F1-F10: Shift-F1 and Shift-F2 are F11 and F12.
    *fkeys("shift+", [0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00, 0x8700,
                      0x8800], F1={"urxvt": 0x8500, **MLTERM}, F2={"urxvt": 0x8600, **MLTERM}, F3=MLTERM,
           F4=MLTERM, F5=MLTERM, F6=MLTERM, F7=MLTERM, F11=SAKURA),
    ("ctrl+Up", 0x8D00, {}), ("ctrl+Down", 0x9100, {}), ("ctrl+Left", 0x7300, {}), ("ctrl+Right", 0x7400, {}),
    ("ctrl+Home", 0x7700, {"st": 0x4700}),  # st sends Home for it, as for Alt with the editing keys
    ("ctrl+End", 0x7500, {}), ("ctrl+Prior", 0x8400, {}), ("ctrl+Next", 0x7600, {}),
    ("ctrl+Insert", 0x9200, SAKURA), ("ctrl+Delete", 0x9300, {}),  # sakura copies
    *fkeys("ctrl+", [0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6700, 0x8900,
                     0x8A00], F1=MLTERM, F2=MLTERM, F3=MLTERM, F4=MLTERM, F11=SAKURA),
    ("alt+x", 0x2D00, XTERM_META), ("alt+1", 0x7800, XTERM_META), ("alt+BackSpace", 0x0E00, XTERM_META),
    ("alt+Return", 0x1C00, XTERM_META), ("alt+Tab", 0xA500, XTERM_META),
    ("alt+Up", 0x9800, {}), ("alt+Down", 0xA000, {}), ("alt+Left", 0x9B00, {}), ("alt+Right", 0x9D00, {}),
    ("alt+Home", 0x9700, {"st": 0x4700}), ("alt+End", 0x9F00, {"st": 0x4F00}),
    ("alt+Prior", 0x9900, {"st": 0x4900}), ("alt+Next", 0xA100, {"st": 0x5100}),
    ("alt+Insert", 0xA200, {"st": 0x5200}), ("alt+Delete", 0xA300, {"st": 0x5300}),
    *fkeys("alt+", [0x6800, 0x6900, 0x6A00, 0x6B00, 0x6C00, 0x6D00, 0x6E00, 0x6F00, 0x7000, 0x7100, 0x8B00,
                    0x8C00]),
    # No BIOS key: a character code page 437 lacks. Nothing shown.
    ("EuroSign", None, {}),
    # The keypad, in keypad-transmit mode: its operators and Enter, then the keys without Num
    # Lock (keypad 5 has no BIOS key there, and shows nothing), then those with it. Only in that
    # mode do xterm, urxvt, sakura, mlterm, tmux and screen send the operators and Enter apart
    # from the main block's keys, and urxvt, st and mlterm the keys without Num Lock apart from
    # the cursor block's (their codes are the same: only the sequence differs).
    keypad_character("KP_Add", 0x4E2B, 0x0D2B, SENDS_OPERATORS),
    keypad_character("KP_Subtract", 0x4A2D, 0x0C2D, SENDS_OPERATORS),
    keypad_character("KP_Multiply", 0x372A, 0x092A, SENDS_OPERATORS),
    ("KP_Divide", 0x352F, {}), ("KP_Enter", 0x1C0D, {}),
    ("KP_Home", 0x4700, {}), ("KP_Up", 0x4800, {}), ("KP_Prior", 0x4900, {}), ("KP_Left", 0x4B00, {}),
    ("KP_Begin", None, {}), ("KP_Right", 0x4D00, {}), ("KP_End", 0x4F00, {}), ("KP_Down", 0x5000, {}),
    ("KP_Next", 0x5100, {}), ("KP_Insert", 0x5200, {}), ("KP_Delete", 0x5300, {}),
    *NUM_LOCK_DIGITS,
]


def expected(terminal):
    """The keys to type in terminal, and the lines the viewer must show for them."""
    typed, lines = [], []
    for keysym, code, exceptions in KEYS:
        code = exceptions.get(terminal, exceptions.get(OUTER.get(terminal), code))
        if code is CANNOT:
            continue
        typed.append(keysym)
        if code is not None:
            lines.append(("%02X %02X" % (code >> 8, code & 0xFF), keysym))
    return typed, lines


IUTF8 = 0o40000  # <termios.h>; Python's termios does not name it


def without_iutf8(mode):
    """An stty -g mode without IUTF8, which VTE sets on its pty itself, at a moment of its own (seen
    after the viewer had ended): no program's doing, and the viewer never touches it."""
    fields = mode.strip().split(":")
    fields[0] = "%x" % (int(fields[0], 16) & ~IUTF8)
    return ":".join(fields)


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
        template, search = TERMINALS[terminal]
        argv = [a.format(title=title, dir=work) for a in template] + [script]
        env = dict(self.env, SCREENDIR=os.path.join(work, "screen"), LIBGL_ALWAYS_SOFTWARE="1")
        os.mkdir(env["SCREENDIR"], 0o700)
        term = subprocess.Popen(harness.confined(argv), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: term.poll() is None and term.kill())
        window = self.xdotool("search", "--sync", "--onlyvisible", search, title).split()[0]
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
                missing = [t for t in (TERMINALS[terminal][0][0], terminal) if t in PACKAGES and not shutil.which(t)]
                if missing:
                    self.fail("%s is not installed" % " and ".join(missing))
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
                self.assertEqual(without_iutf8(after), without_iutf8(before), "the terminal's mode as it was")


if __name__ == "__main__":
    harness.main(needs=("Xvfb", "xdotool"))
