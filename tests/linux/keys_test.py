"""portprime-keys in tmux, typed by send-keys: the BIOS codes of each key, and the terminal as it was after."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fcntl
import os
import select
import shlex
import subprocess
import termios
import time

import harness

KEYS = harness.TMUX_KEYS
CURSOR_KEYS = [k for k in KEYS if k[0] in ("Up", "Down", "Left", "Right", "Home", "End")]


def keypad(tmux):
    """The pane's keypad and cursor-key modes: "1 1" in application (transmit) mode."""
    return tmux.tmux("display-message", "-p", "#{keypad_flag} #{keypad_cursor_flag}").strip()


class KeysTest(harness.LineTestCase):
    def type_keys(self, keys, application_mode=False, while_raw=None):
        out = os.path.join(self.tmp, "out")
        done = os.path.join(self.tmp, "done")
        stty = os.path.join(self.tmp, "stty")
        prog = harness.confined_shell(harness.run_program("portprime-keys"))
        script = "stty -g > {s}.before; {mode}{prog} > {out}; st=$?; stty -g > {s}.after; echo $st > {done}; sleep 60".format(
            s=shlex.quote(stty), out=shlex.quote(out), done=shlex.quote(done), prog=prog,
            mode="printf '\\033[?1h'; " if application_mode else "")
        tmux = harness.Tmux("sh -c " + shlex.quote(script), self.env(LANG="C.UTF-8"))
        self.addCleanup(tmux.close)

        def lines():
            with open(out) as f:
                return f.read().splitlines() if os.path.exists(out) else []

        harness.wait_for(lambda: os.path.exists(out), "keycodes to start")
        for count, (key, _) in enumerate(keys + [("Escape", "01 1B")], 1):
            harness.wait_for(tmux.reading_raw, "keycodes to wait for a key")
            if while_raw and count == 1:
                while_raw(tmux)
            tmux.tmux("send-keys", "-t", "0", *key.split(" ", 1))
            harness.wait_for(lambda: len(lines()) >= count, "the line for " + key)
        harness.wait_for(lambda: os.path.exists(done) and os.path.getsize(done) > 0, "keycodes to end")
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0", "ends after Esc, status 0")
        with open(stty + ".before") as before, open(stty + ".after") as after:
            self.assertEqual(before.read(), after.read(), "terminal settings restored")
        self.keypad_after = keypad(tmux)
        return lines()

    def check(self, keys, **kwargs):
        got = self.type_keys(keys, **kwargs)
        want = [code for _, code in keys] + ["01 1B"]
        for (key, code), line in zip(keys + [("Escape", "01 1B")], got):
            with self.subTest(key=key):
                self.assertEqual(line, code)
        self.assertEqual(len(got), len(want))

    def test_keys_give_their_bios_codes(self):
        self.check(KEYS)

    def test_cursor_keys_in_application_mode(self):
        self.check(CURSOR_KEYS, application_mode=True)

    def test_keypad_transmit_while_keys_are_read(self):
        # The mode terminfo's key strings are for (smkx), from the first read to the end (rmkx).
        # It follows the raw mode by as long as the terminfo entry takes to load (long under qemu-user).
        def transmitting(tmux):
            harness.wait_for(lambda: keypad(tmux) == "1 1", "keypad and cursor keys in application mode")

        self.check([("Up", "48 00")], while_raw=transmitting)
        self.assertEqual(self.keypad_after, "0 0", "put back at the end")

    def test_capabilities_go_out_without_their_padding(self):
        # Entries with padding in smkx and rmkx (Debian's ncurses-term): the delay is the terminal
        # library's to wait out, never text for the terminal.
        for term, on, off in (("wy75ap", b"\x1b[?1h\x1b=", b"\x1b[?1l\x1b>"), ("ergo4000", b"\x1b=", b"\x1b=")):
            with self.subTest(term):
                sent = self.terminal_gets(term, on)
                self.assertNotIn(b"$<", sent)
                self.assertTrue(sent.startswith(on), sent)
                self.assertTrue(sent.endswith(off), sent)

    def terminal_gets(self, term, until):
        """All the viewer writes to its terminal (a pty of the test's) under TERM=term, with Esc
        typed once it has written until."""
        master, slave = os.openpty()
        self.addCleanup(os.close, master)

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen(harness.confined(harness.run_program("portprime-keys")),
                                env=self.env(TERM=term), stdin=slave, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=controlling_terminal)
        os.close(slave)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        sent, typed = b"", False
        deadline = time.monotonic() + harness.BOUND
        while time.monotonic() < deadline:
            if not typed and until in sent:
                os.write(master, b"\x1b")
                typed = True
            if select.select([master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: the viewer has ended, the pty has no other end
                    break
                if not chunk:
                    break
                sent += chunk
            elif proc.poll() is not None:
                break
        self.assertEqual(proc.wait(harness.BOUND), 0, sent)
        return sent

    def test_no_terminal_ends_at_once(self):
        result = harness.run(harness.run_program("portprime-keys"), self.env())
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    harness.main(needs=("tmux", "stty"))
