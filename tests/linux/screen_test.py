"""The screen in a real terminal emulator (tmux): cleared, the message at the top-left, the cursor behind it."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import shlex

import harness

WIDTH, HEIGHT = 80, 25


class ScreenTest(harness.LineTestCase):
    def run_in_tmux(self, term, redirect=False):
        """Fills the screen, runs the first program in the pane and gives the
        screen, the cursor and what stdout held (when redirected)."""
        done = os.path.join(self.tmp, "done")
        out = os.path.join(self.tmp, "out")
        prog = harness.confined_shell(harness.run_program(harness.FIRST))
        if term == "tmux's own":
            env_term = ":"
        elif term is None:
            env_term = "unset TERM"
        else:
            env_term = "export TERM=" + shlex.quote(term)
        script = (
            "i=0; while [ $i -lt %d ]; do printf 'XXXXXXXXXX\\n'; i=$((i+1)); done; printf XXXX; "
            "%s; %s %s; echo $? > %s; sleep 60"
            % (HEIGHT + 5, env_term, prog, "> " + shlex.quote(out) if redirect else "", shlex.quote(done)))
        tmux = harness.Tmux("sh -c " + shlex.quote(script), self.env(), WIDTH, HEIGHT)
        self.addCleanup(tmux.close)
        harness.wait_for(lambda: os.path.exists(done) and os.path.getsize(done) > 0, "the program to end")
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        output = None
        if redirect:
            with open(out, "rb") as f:
                output = f.read()
        # The pane may not have drawn all the program wrote when it ended.
        settled = (lambda: not any("X" in row for row in tmux.screen())) if redirect else \
            (lambda: any(harness.MESSAGES[harness.FIRST].decode() in row for row in tmux.screen()))
        harness.wait_for(settled, "the pane to show the run", bound=5)
        return tmux.screen(), tmux.cursor(), output

    def test_cleared_with_the_message_at_the_top_left(self):
        message = harness.MESSAGES[harness.FIRST].decode()
        for term in ("tmux's own", "xterm", None, "no-such-terminal"):
            with self.subTest(TERM=term):
                screen, cursor, _ = self.run_in_tmux(term)
                self.assertEqual(screen[0], message)
                self.assertEqual([row for row in screen[1:] if row.strip()], [], "left over: %r" % screen)
                self.assertEqual(cursor, (len(message), 0))
                self.assertEqual(self.com1.received(), b"\xff")

    def test_terminal_without_clear_is_left_as_it_is(self):
        screen, _, _ = self.run_in_tmux("dumb")
        self.assertIn("XXXX" + harness.MESSAGES[harness.FIRST].decode(), screen)
        self.assertEqual(self.com1.received(), b"\xff")

    def test_redirected_stdout_gets_the_message_and_the_screen_is_still_cleared(self):
        screen, cursor, output = self.run_in_tmux("xterm", redirect=True)
        self.assertEqual(output, harness.MESSAGES[harness.FIRST])
        self.assertEqual([row for row in screen if row.strip()], [])
        self.assertEqual(cursor, (0, 0))


if __name__ == "__main__":
    harness.main(needs=("tmux",))
