"""Both programs end to end on pseudo-terminals: what reaches each line, and what they refuse to touch."""

import fcntl
import os
import subprocess
import sys
import termios
import time

import harness

OWN = {"portprime1": "com1", "portprime2": "com2"}
OTHER = {"portprime1": "com2", "portprime2": "com1"}


class PrimingTest(harness.LineTestCase):
    def test_each_program_primes_its_own_line_only(self):
        for name in ("portprime1", "portprime2"):
            with self.subTest(name=name):
                self.setUp()  # fresh lines for each program
                own, other = getattr(self, OWN[name]), getattr(self, OTHER[name])
                for args in ((), ("COM2", "--verbose")):  # arguments change nothing
                    status, output = self.run_to_file(name, self.env(), args)
                    self.assertEqual(status, 0)
                    self.assertEqual(output, harness.MESSAGES[name])
                    self.assertEqual(own.received(), b"\xff", "one 0xFF per run")
                    attrs = own.attrs()
                    self.assertEqual(attrs[4], termios.B9600)
                    self.assertEqual(attrs[5], termios.B9600)
                    self.assertFalse(attrs[2] & termios.CSTOPB, "one stop bit")
                    self.assertFalse(attrs[2] & termios.HUPCL, "last close keeps DTR up")
                    self.assertTrue(attrs[2] & termios.CLOCAL)
                    self.assertFalse(attrs[3] & (termios.ICANON | termios.ECHO))
                    self.assertEqual(other.received(wait=0), b"")
                    self.assertEqual(other.attrs(), other.initial)

    def test_stuck_line_ends_within_the_bound(self):
        # Output suspended as by flow control: the byte can never leave.
        termios.tcflow(self.com1.slave, termios.TCOOFF)
        self.addCleanup(termios.tcflow, self.com1.slave, termios.TCOON)
        started = time.monotonic()
        status, output = self.run_to_file("portprime1", self.env())
        print("stuck line: %.2f s" % (time.monotonic() - started), file=sys.stderr)
        self.assertEqual(status, 0)
        self.assertEqual(output, harness.MESSAGES["portprime1"])
        self.assertEqual(self.com1.attrs()[4], termios.B9600, "the settings were still applied")


class RefusalTest(harness.LineTestCase):
    """Port-table entries that are no serial line: nothing written, same run."""

    def check_untouched(self, com1, after=None, **run_kwargs):
        env = self.env(com1=com1)
        if run_kwargs:
            result = harness.run([harness.program("portprime1")], env, **run_kwargs)
            status = result.returncode
        else:
            status, output = self.run_to_file("portprime1", env)
            self.assertEqual(output, harness.MESSAGES["portprime1"])
        self.assertEqual(status, 0)
        self.assertEqual(self.com2.received(wait=0), b"")
        if after:
            after()

    def test_entries_that_are_not_serial_lines(self):
        regular = os.path.join(self.tmp, "file")
        content = bytes(range(256)) * 4
        with open(regular, "wb") as f:
            f.write(content)
        directory = os.path.join(self.tmp, "dir")
        os.mkdir(directory)
        link = os.path.join(self.tmp, "link")
        os.symlink(regular, link)

        def file_intact():
            with open(regular, "rb") as f:
                self.assertEqual(f.read(), content)

        cases = [
            ("regular file", regular, file_intact),
            ("symlink to a regular file", link, file_intact),
            ("directory", directory, None),
            ("/dev/null", "/dev/null", None),
            ("missing path", os.path.join(self.tmp, "absent"), None),
            ("empty value", "", None),
        ]
        for what, path, after in cases:
            with self.subTest(what):
                self.check_untouched(path, after)

    def test_fifo_is_never_opened(self):
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        # A writer blocks in open() until some reader opens the FIFO.
        writer = subprocess.Popen([sys.executable, "-c", "open(%r, 'wb')" % fifo])
        self.addCleanup(writer.wait, harness.BOUND)
        self.addCleanup(lambda: writer.poll() is None and writer.kill())
        time.sleep(0.2)
        self.check_untouched(fifo)
        time.sleep(0.2)
        self.assertIsNone(writer.poll(), "the blocked writer was released")

    def test_the_users_own_terminal(self):
        line = self.com1

        def untouched():
            self.assertNotIn(b"\xff", line.received())
            self.assertEqual(line.attrs(), line.initial)

        with self.subTest("terminal on stdout"):
            self.check_untouched(line.path, untouched, stdout=line.slave)

        def make_controlling():
            os.setsid()
            fd = os.open(line.path, os.O_RDWR)  # without O_NOCTTY: becomes the session's terminal
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
            os.close(fd)

        with self.subTest("controlling terminal"):
            out_path = os.path.join(self.tmp, "ctty-out")
            with open(out_path, "wb") as out:
                result = subprocess.run(harness.confined([harness.program("portprime1")]),
                                        env=self.env(com1=line.path), stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=subprocess.PIPE, timeout=harness.BOUND,
                                        preexec_fn=make_controlling)
            self.assertEqual(result.returncode, 0)
            with open(out_path, "rb") as out:
                self.assertEqual(out.read(), harness.MESSAGES["portprime1"])
            untouched()


class InUseTest(harness.LineTestCase):
    """A line another program holds is left alone; a stale claim is not a claim."""

    LOCK_DIR = "/run/lock"

    def uucp_lock(self, pid):
        path = os.path.join(self.LOCK_DIR, "LCK.." + os.path.basename(self.com1.path))
        with open(path, "w") as f:
            f.write("%10d\n" % pid)
        return lambda: os.unlink(path)

    def hold_flock(self):
        fd = os.open(self.com1.path, os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return lambda: os.close(fd)

    def exclusive(self):
        fcntl.ioctl(self.com1.slave, termios.TIOCEXCL)
        return lambda: fcntl.ioctl(self.com1.slave, termios.TIOCNXCL)

    def test_claims_on_the_line(self):
        dead = subprocess.Popen(["true"])  # its PID names no process once reaped
        dead.wait()
        cases = [
            ("flock held", self.hold_flock, False),
            ("exclusive mode", self.exclusive, False),
            ("live UUCP lock", lambda: self.uucp_lock(os.getpid()), False),
            ("stale UUCP lock", lambda: self.uucp_lock(dead.pid), True),
        ]
        for what, claim, primed in cases:
            with self.subTest(what):
                if "UUCP" in what and not os.access(self.LOCK_DIR, os.W_OK):
                    self.skipTest(self.LOCK_DIR + " is not writable")
                release = claim()
                try:
                    status, output = self.run_to_file("portprime1", self.env())
                finally:
                    release()
                self.assertEqual(status, 0)
                self.assertEqual(output, harness.MESSAGES["portprime1"])
                if primed:
                    self.assertEqual(self.com1.received(), b"\xff")
                    self.assertEqual(self.com1.attrs()[4], termios.B9600)
                else:
                    self.assertEqual(self.com1.received(), b"")
                    self.assertEqual(self.com1.attrs(), self.com1.initial)


if __name__ == "__main__":
    harness.main()
