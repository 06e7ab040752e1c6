"""Faults around the serial layer, one table per family: each must end in exit 0, the same message,
nothing touched that is not a primed terminal, and a run that ends within the bound."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fcntl
import os
import resource
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import termios
import threading
import time

import harness
import keys_test

PROGRAM = harness.run_program(harness.FIRST)  # an argv
MESSAGE = harness.MESSAGES[harness.FIRST]


class LineFaultTest(harness.LineTestCase):
    def start(self, env=None, stdout=None, wrapper=()):
        out = open(os.path.join(self.tmp, "out"), "wb") if stdout is None else stdout
        self.addCleanup(out.close)
        proc = subprocess.Popen(harness.confined([*wrapper, *PROGRAM]), env=env or self.env(), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def finish(self, proc):
        proc.wait(harness.BOUND)
        proc.stderr.close()
        self.assertEqual(proc.returncode, 0)
        with open(os.path.join(self.tmp, "out"), "rb") as f:
            self.assertEqual(f.read(), MESSAGE)

    def stuck(self):
        termios.tcflow(self.com1.slave, termios.TCOOFF)

    def wait_for_the_send(self, proc):
        """Until the program is in its wait for a stuck line to take the byte."""
        harness.wait_for(lambda: harness.exe_of(proc.pid) == harness.FIRST
                         and harness.syscall_of(proc.pid) in harness.WAITING, "the send to wait")

    def test_line_hangs_up(self):
        # The far end goes away: before the run, or while the send waits.
        for when in ("before the run", "while the send waits"):
            with self.subTest(when):
                self.setUp()
                if when == "before the run":
                    os.close(self.com1.master)
                    proc = self.start()
                else:
                    self.stuck()
                    proc = self.start()
                    self.wait_for_the_send(proc)
                    os.close(self.com1.master)
                self.finish(proc)

    def test_line_hangs_up_at_the_write(self):
        # The far end goes away after the line is set and before the byte is written: the
        # write itself fails. strace holds each write back a moment to make room for that.
        harness.not_under_emulator(self, "strace would trace qemu-user's own system calls")
        # (LeakSanitizer cannot run under a tracer.)
        proc = self.start(env=self.env(ASAN_OPTIONS="detect_leaks=0"),
                          wrapper=["strace", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                   "-e", "inject=write:delay_enter=500000"])
        harness.wait_for(lambda: termios.tcgetattr(self.com1.master)[4] == termios.B9600, "the line to be set")
        os.close(self.com1.master)
        self.finish(proc)

    def test_stuck_line_on_a_clock_past_32_bits(self):
        # A machine up for longer than 32 bits of milliseconds hold, signed (24.8 days) and
        # unsigned (49.7 days): the send's deadline must still end the wait in about a second.
        # Under UndefinedBehaviorSanitizer an overflow ends the program whether or not it shows.
        for days in (25, 50):
            with self.subTest(days=days):
                self.setUp()
                self.stuck()
                proc = self.start(wrapper=["unshare", "--time", "--monotonic", str(days * 86400), "--fork"])
                self.finish(proc)
                self.assertEqual(self.com1.received(), b"")

    def test_signals_while_the_send_waits(self):
        # Stopped and continued while the byte waits for a stuck line that
        # then frees up: the wait goes on, the byte arrives, the run ends.
        self.stuck()
        proc = self.start()
        for _ in range(5):
            self.wait_for_the_send(proc)
            os.kill(proc.pid, signal.SIGSTOP)
            os.kill(proc.pid, signal.SIGCONT)
        self.wait_for_the_send(proc)
        termios.tcflow(self.com1.slave, termios.TCOON)
        self.finish(proc)
        self.assertEqual(self.com1.received(), b"\xff", "the wait ended early and the byte was lost")

    def test_signals_do_not_stretch_a_hopeless_wait(self):
        self.stuck()
        proc = self.start()
        started = time.monotonic()
        while proc.poll() is None and time.monotonic() - started < harness.BOUND:
            os.kill(proc.pid, signal.SIGCONT)
            time.sleep(0.01)
        self.finish(proc)
        termios.tcflow(self.com1.slave, termios.TCOON)
        self.assertEqual(self.com1.received(), b"")


class EnvironmentFaultTest(harness.LineTestCase):
    def test_standard_streams(self):
        def closed_fds():
            return ["sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-', *PROGRAM], None

        def unread_pipe():
            r, w = os.pipe()
            os.close(r)  # nobody will ever read: writes fail with EPIPE
            return PROGRAM, w

        def full_disk():
            return PROGRAM, os.open("/dev/full", os.O_WRONLY)

        def size_limit():
            path = os.path.join(self.tmp, "out")
            return ["sh", "-c", 'ulimit -f 0; exec "$0" "$@"', *PROGRAM], os.open(path, os.O_WRONLY | os.O_CREAT)

        for what, make in (("fds 0, 1 and 2 closed", closed_fds), ("stdout a pipe nobody reads", unread_pipe),
                           ("stdout a full disk", full_disk), ("stdout a file over its size limit", size_limit)):
            with self.subTest(what):
                self.setUp()
                argv, stdout = make()
                try:
                    result = harness.run(argv, self.env(), stdout=stdout)
                finally:
                    if stdout is not None:
                        os.close(stdout)
                self.assertEqual(result.returncode, 0)
                # Exactly the byte: the message never lands on the line.
                self.assertEqual(self.com1.received(), b"\xff")
                self.assertEqual(self.com1.attrs()[4], termios.B9600)

    def test_the_users_terminal_stopped_by_flow_control(self):
        # stdout redirected, the terminal the clear goes to stopped (Ctrl-S):
        # the clear is given up after a short wait, the port is still primed,
        # and the wait is not a busy one.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        termios.tcflow(slave, termios.TCOOFF)

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        with open(os.path.join(self.tmp, "out"), "wb") as out:
            proc = subprocess.Popen(harness.confined(PROGRAM), env=self.env(TERM="xterm"),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                    preexec_fn=controlling_terminal, pass_fds=(slave,))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        # A clear that waited on the stopped terminal would never end: the bound leaves room for a busy machine.
        deadline = time.monotonic() + 10
        while os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            self.assertLess(time.monotonic(), deadline, "the clear waits on the stopped terminal")
            time.sleep(0.01)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(proc.returncode, 0)
        self.assertLess(usage.ru_utime + usage.ru_stime, 0.5, "busy while waiting")
        self.assertEqual(self.com1.received(), b"\xff")
        termios.tcflow(slave, termios.TCOON)

    def test_a_screen_that_takes_nothing_does_not_hold_up_the_priming(self):
        # Every kind of stdout (and stderr, where the clear goes when stdout is a file) that
        # blocks a write for ever. What cannot be written in time is dropped; the port is still
        # primed, and the descriptor, shared with the test as with a shell, keeps its flags.
        def stopped_terminal():
            master, slave = os.openpty()
            self.addCleanup(os.close, master)
            termios.tcflow(slave, termios.TCOOFF)
            return slave

        def full_pipe():
            return harness.full_pipe(self)

        def full_socket():
            ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(ours.close)
            theirs.setblocking(False)
            try:
                while True:
                    theirs.send(b"x" * 65536)
            except BlockingIOError:
                pass
            theirs.setblocking(True)
            return os.dup(theirs.detach())

        def fifo_terminfo(variable):
            # The terminfo entry for $TERM is a FIFO that nobody writes: opening it blocks.
            def make():
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                terminfo = os.path.join(self.tmp, "terminfo-" + variable)
                for sub in ("p", "70"):  # ncurses looks under the first letter and its hex code
                    os.makedirs(os.path.join(terminfo, sub))
                    os.mkfifo(os.path.join(terminfo, sub, "portprime-fifo"))
                return slave, {"TERM": "portprime-fifo", variable: terminfo}
            return make

        cases = [
            ("stdout a terminal stopped by flow control", lambda: (stopped_terminal(), {}), "stdout"),
            ("stdout a file, stderr a stopped terminal", lambda: (stopped_terminal(), {}), "stderr"),
            ("stdout a pipe that is full and never read", lambda: (full_pipe(), {}), "stdout"),
            ("stdout a socket that is full and never read", lambda: (full_socket(), {}), "stdout"),
            ("a FIFO as the terminfo entry ($TERMINFO)", fifo_terminfo("TERMINFO"), "stdout"),
            ("a FIFO as the terminfo entry ($TERMINFO_DIRS)", fifo_terminfo("TERMINFO_DIRS"), "stdout"),
        ]
        for what, make, stream in cases:
            with self.subTest(what):
                self.setUp()
                fd, extra = make()
                self.addCleanup(os.close, fd)
                flags = fcntl.fcntl(fd, fcntl.F_GETFL)
                env = self.env(**extra) if extra else self.env(TERM="xterm")
                with open(os.path.join(self.tmp, "out"), "wb") as out:
                    streams = {"stdout": fd} if stream == "stdout" else {"stdout": out, "stderr": fd}
                    result = subprocess.run(harness.confined(PROGRAM), env=env, stdin=subprocess.DEVNULL,
                                            timeout=harness.BOUND, start_new_session=True,
                                            **{"stderr": subprocess.DEVNULL, **streams})
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.com1.received(), b"\xff", "the port is primed")
                self.assertEqual(fcntl.fcntl(fd, fcntl.F_GETFL), flags, "the shared descriptor's flags changed")

    def test_a_clear_sequence_of_any_length_goes_out_whole(self):
        clear = "\\E[H\\E[2J" + "\\E[0m" * 60  # 256 bytes
        terminfo = os.path.join(self.tmp, "terminfo")
        source = os.path.join(self.tmp, "long.ti")
        with open(source, "w") as f:
            f.write("portprime-long|a terminal with a long clear,\n\tclear=%s,\n" % clear)
        subprocess.run(["tic", "-o", terminfo, source], check=True, capture_output=True, timeout=harness.BOUND)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        result = harness.run(PROGRAM, self.env(TERM="portprime-long", TERMINFO=terminfo), stdout=slave)
        self.assertEqual(result.returncode, 0)
        screen = harness.drain(master)
        expected = (b"\x1b[H\x1b[2J" + b"\x1b[0m" * 60).replace(b"\n", b"\r\n")
        self.assertEqual(screen, expected + MESSAGE)

    def key_viewer_on(self, screen, env):
        """The key viewer with screen as its controlling terminal, once it reads it raw."""
        def terminal_of_its_own():
            os.setsid()
            os.close(os.open(screen.path, os.O_RDWR))  # the session's controlling terminal

        keys = subprocess.Popen(harness.confined(harness.run_program("portprime-keys")), env=env,
                                stdin=screen.slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=terminal_of_its_own)
        self.addCleanup(lambda: keys.poll() is None and keys.kill())
        harness.wait_for(lambda: not termios.tcgetattr(screen.slave)[3] & termios.ICANON, "raw mode")
        return keys

    def test_the_key_viewer_ends_when_its_terminal_goes(self):
        # The terminal emulator closes: the hang-up's SIGHUP is ignored, as the programs ignore
        # it; the read that fails ends the viewer.
        screen = harness.Line()
        self.addCleanup(screen.close)
        keys = self.key_viewer_on(screen, self.env(TERM="xterm"))
        os.write(screen.master, b"a")
        harness.wait_for(lambda: keys.poll() is not None or select.select([keys.stdout], [], [], 0)[0],
                         "the first key")
        os.close(screen.slave)
        os.close(screen.master)
        out, _ = keys.communicate(timeout=harness.BOUND)
        self.assertEqual((keys.returncode, out), (0, b"1E 61\n"))

    def test_a_corrupt_terminfo_entry(self):
        # Compiled entries libtinfo 6.4 mishandles: one that del_curterm frees twice, and
        # strings with an empty string table, which it reports on stderr itself. Neither may
        # end the run, or write on the user's stderr.
        def entry(bools, offsets):
            names = b"portprime-corrupt\0"
            head = struct.pack("<6h", 0o432, len(names), len(bools), 0, len(offsets), 0)
            pad = b"\0" if (len(names) + len(bools)) % 2 else b""
            return head + names + bools + pad + b"".join(struct.pack("<h", o) for o in offsets)

        # Found by fuzzing libtinfo 6.4: an extended part after a numbers section that del_curterm
        # frees twice.
        freed_twice = bytes.fromhex("1a0112000300010002000000") + b"portprime-corrupt\0" + bytes.fromhex(
            "00000100feff01000100000000000000010001000001410101014100")
        for what, data in (("freed twice by the library", freed_twice),
                           ("strings and an empty string table", entry(b"", [0, 0, 0, 0, 0]))):
            with self.subTest(what):
                self.setUp()
                terminfo = os.path.join(self.tmp, "terminfo")
                for sub in ("p", "70"):  # ncurses looks under the first letter and its hex code
                    os.makedirs(os.path.join(terminfo, sub))
                    with open(os.path.join(terminfo, sub, "portprime-corrupt"), "wb") as f:
                        f.write(data)
                env = self.env(TERM="portprime-corrupt", TERMINFO=terminfo)
                screen = harness.Line()
                self.addCleanup(screen.close)
                result = harness.run(PROGRAM, env, stdout=screen.slave)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.com1.received(), b"\xff")
                keys = self.key_viewer_on(screen, env)
                os.write(screen.master, b"a\x1b")
                out, err = keys.communicate(timeout=harness.BOUND)
                self.assertEqual((keys.returncode, out, err), (0, b"1E 61\n01 1B\n", b""))

    def test_port_the_user_may_not_open(self):
        if os.getuid() != 0:
            self.skipTest("needs root to run as another user")
        os.chmod(self.com1.path, 0o600)  # root's own line
        program = harness.reachable_program(self, harness.FIRST)
        result = harness.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *program],
                             self.env(), cwd=harness.ANYONE_CWD)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, MESSAGE)
        self.assertEqual(self.com1.received(), b"")
        self.assertEqual(self.com1.attrs(), self.com1.initial)

    def test_path_swapped_between_check_and_open(self):
        # A symlink flipped between the line and a regular file as fast as
        # possible while the program runs again and again: the file must
        # never be written, whichever the program saw.
        victim = os.path.join(self.tmp, "victim")
        content = b"precious\n" * 100
        with open(victim, "wb") as f:
            f.write(content)
        link = os.path.join(self.tmp, "port")
        stop = threading.Event()

        def flip():
            targets = [self.com1.path, victim]
            i = 0
            while not stop.is_set():
                tmp_link = link + ".new"
                os.symlink(targets[i % 2], tmp_link)
                os.replace(tmp_link, link)
                i += 1

        os.symlink(self.com1.path, link)
        flipper = threading.Thread(target=flip)
        flipper.start()
        try:
            for _ in range(100):
                result = harness.run(PROGRAM, self.env(com1=link))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, MESSAGE)
        finally:
            stop.set()
            flipper.join()
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertEqual(os.stat(victim).st_size, len(content))
        self.assertEqual(set(self.com1.received()) - {0xFF}, set(), "only 0xFF ever reached the line")


class KeycodesSignalTest(harness.LineTestCase):
    def test_killed_while_waiting_leaves_the_terminal_as_it_was(self):
        # Every signal whose default ends the program, caught or not by name.
        for sig in ("TERM", "INT", "QUIT", "USR1", "ALRM", "XCPU", "VTALRM", "PROF", "PWR", "SYS", "RTMIN"):
            with self.subTest(sig):
                if sig == "RTMIN":
                    harness.not_under_emulator(self, "this machine's SIGRTMIN is qemu-user's own, not the program's")
                self.setUp()
                pid_file = os.path.join(self.tmp, "pid")
                stty = os.path.join(self.tmp, "stty")
                done = os.path.join(self.tmp, "done")
                keycodes = harness.confined_shell(harness.run_program("portprime-keys"))
                # The PID stays the same through each exec down to keycodes.
                script = ("stty -g > {s}.before; sh -c 'echo $$ > \"$0\"; exec \"$@\"' {p} {k} > /dev/null; "
                          "stty -g > {s}.after; touch {d}; sleep 60").format(
                    s=shlex.quote(stty), p=shlex.quote(pid_file), k=keycodes, d=shlex.quote(done))
                tmux = harness.Tmux("sh -c " + shlex.quote(script), self.env())
                self.addCleanup(tmux.close)
                harness.wait_for(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0, "keycodes")
                harness.wait_for(tmux.reading_raw, "the terminal in raw mode")
                harness.wait_for(lambda: keys_test.keypad(tmux) == "1 1", "the keypad in transmit mode")
                with open(pid_file) as f:
                    pid = int(f.read())
                os.kill(pid, int(getattr(signal, "SIG" + sig)))
                harness.wait_for(lambda: os.path.exists(done), "the shell to go on")
                with open(stty + ".before") as b, open(stty + ".after") as a:
                    self.assertEqual(b.read(), a.read())
                self.assertEqual(keys_test.keypad(tmux), "0 0", "the keypad put back too")

    def test_a_signal_the_moment_the_terminal_goes_raw(self):
        # The shim raises SIGTERM right after tcsetattr has set the terminal raw, before the
        # program can note that it has: the handler must still put the terminal back.
        shim = os.path.join(harness.TEST_BIN, "raise_after_raw.so")
        stty = os.path.join(self.tmp, "stty")
        done = os.path.join(self.tmp, "done")
        keycodes = harness.confined_shell(["env", "ASAN_OPTIONS=verify_asan_link_order=0",
                                           *harness.command(harness.program("portprime-keys"), preload=shim)])
        script = ("stty -g > {s}.before; {k} > /dev/null; echo $? > {d}.status; stty -g > {s}.after; "
                  "touch {d}; sleep 60").format(s=shlex.quote(stty), k=keycodes, d=shlex.quote(done))
        tmux = harness.Tmux("sh -c " + shlex.quote(script), self.env())
        self.addCleanup(tmux.close)
        harness.wait_for(lambda: os.path.exists(done), "keycodes to end")
        with open(done + ".status") as f:
            self.assertEqual(f.read().strip(), str(128 + signal.SIGTERM), "ended by the shim's SIGTERM")
        with open(stty + ".before") as b, open(stty + ".after") as a:
            self.assertEqual(b.read(), a.read(), "the terminal left raw")

    def test_background_job_leaves_the_terminal_alone(self):
        # With job control a background keycodes has its own process group:
        # it must neither set the terminal raw under the shell nor wait.
        out = os.path.join(self.tmp, "out")
        stty = os.path.join(self.tmp, "stty")
        done = os.path.join(self.tmp, "done")
        keycodes = harness.confined_shell(harness.run_program("portprime-keys"))
        script = ("set -m; stty -g > {s}.before; {k} > {o} & wait $!; st=$?; stty -g > {s}.after; "
                  "echo $st > {d}; sleep 60").format(s=shlex.quote(stty), k=keycodes, o=shlex.quote(out),
                                                     d=shlex.quote(done))
        tmux = harness.Tmux("sh -c " + shlex.quote(script), self.env())
        self.addCleanup(tmux.close)
        harness.wait_for(lambda: os.path.exists(done) and os.path.getsize(done) > 0, "keycodes to end")
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"")
        with open(stty + ".before") as b, open(stty + ".after") as a:
            self.assertEqual(b.read(), a.read())


class KeycodesRawTest(harness.LineTestCase):
    """The BIOS keyboard has no cooked mode: raw from the first read to the end."""

    def keys_in_tmux(self, script_body, shell="sh", **names):
        names = {k: shlex.quote(v) for k, v in names.items()}
        tmux = harness.Tmux(shell + " -c " + shlex.quote(script_body.format(**names)), self.env())
        self.addCleanup(tmux.close)
        return tmux

    def test_the_terminal_is_set_raw_once_and_put_back_once(self):
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        log, out, done = (os.path.join(self.tmp, n) for n in ("strace", "out", "done"))
        keys = harness.confined_shell(["strace", "-e", "trace=ioctl", "-o", log, *harness.run_program("portprime-keys")])
        tmux = self.keys_in_tmux("ASAN_OPTIONS=detect_leaks=0 %s > {o}; touch {d}; sleep 60" % keys, o=out, d=done)
        harness.wait_for(tmux.reading_raw, "the terminal in raw mode")
        for key in ("a", "Enter", "C-c", "b", "Up", "Escape"):
            tmux.tmux("send-keys", key)
        harness.wait_for(lambda: os.path.exists(done), "portprime-keys to end")
        with open(out) as f:
            self.assertEqual(f.read().split("\n")[:6], ["1E 61", "1C 0D", "2E 03", "30 62", "48 00", "01 1B"])
        with open(log) as f:
            sets = [line for line in f if "TCSETS" in line]
        self.assertEqual(len(sets), 2, "raw once, back once:\n" + "".join(sets))

    def test_stopped_and_continued(self):
        # Put back while stopped, so the shell has its terminal; raw again once continued in
        # the foreground; put back at the end. SIGSTOP cannot be caught: bash puts its own
        # settings back as the job stops, and the viewer, continued, finds them so.
        for sig, shell in ((signal.SIGTSTP, "sh"), (signal.SIGSTOP, "bash --norc --noprofile -i")):
            with self.subTest(signal.Signals(sig).name):
                self.setUp()
                self.stop_and_continue(sig, shell)

    def stop_and_continue(self, sig, shell):
        stty, out, done, pid_file = (os.path.join(self.tmp, n) for n in ("stty", "out", "done", "pid"))
        keys = harness.confined_shell(harness.run_program("portprime-keys"))
        # The PID stays the same through each exec down to portprime-keys.
        tmux = self.keys_in_tmux("set -m; stty -g > {s}.before; sh -c 'echo $$ > \"$0\"; exec \"$@\"' {p} %s "
                                 "> {o}; stty -g > {s}.part; mv {s}.part {s}.stopped; fg; stty -g > {s}.after; touch {d}; sleep 60"
                                 % keys, shell, s=stty, o=out, d=done, p=pid_file)
        harness.wait_for(tmux.reading_raw, "the terminal in raw mode")
        with open(pid_file) as f:
            pid = int(f.read())
        os.kill(pid, sig)
        # Renamed into place once whole: its being there says stty has written it.
        harness.wait_for(lambda: os.path.exists(stty + ".stopped"), "the shell to take the terminal back")
        with open(stty + ".before") as b, open(stty + ".stopped") as m:
            self.assertEqual(b.read(), m.read(), "the terminal put back while stopped")
        harness.wait_for(tmux.reading_raw, "raw again after fg")
        tmux.tmux("send-keys", "a")
        harness.wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0, "the line for a key")
        tmux.tmux("send-keys", "Escape")
        harness.wait_for(lambda: os.path.exists(done), "portprime-keys to end")
        with open(out) as f:
            self.assertEqual(f.read().splitlines(), ["1E 61", "01 1B"])
        with open(stty + ".before") as b, open(stty + ".after") as a:
            self.assertEqual(b.read(), a.read())


if __name__ == "__main__":
    harness.main(needs=("tmux", "tic", "strace", "unshare", "setpriv"))
