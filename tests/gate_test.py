"""The 8086 gate: each .COM run instruction by instruction on an 8086 of the test's own (gate86),
every BIOS and DOS call it makes checked, on the main path and on every time-out path."""

import os
import subprocess
import tempfile
import unittest

import harness

GATE = os.path.join(harness.TEST_BIN, "gate86")
MESSAGE = {0: b"Wait for initial COM1 port...", 1: b"Wait for initial COM2 port..."}
LSR = {0: "IN 03FD", 1: "IN 02FD"}


def gate(com, *options):
    """(exit status, the calls logged) of one run; register dumps cut to what was asked for."""
    result = subprocess.run([GATE, *options, com], capture_output=True, timeout=harness.BOUND)
    return result.returncode, result.stdout.decode().splitlines()


def calls(log):
    """The log without the closing counters."""
    return [line for line in log if not line.startswith(("TICKS", "INSTRUCTIONS"))]


def counter(log, name):
    return int(next(line for line in log if line.startswith(name)).split()[1])


def priming(port):
    """What a program must do, in order, up to its send."""
    return [
        "INT 10 AX=0600 BX=0700 CX=0000 DX=184F",  # blank rows 0-24, columns 0-79, attribute 07h
        "INT 10 AX=0200 BX=0000",  # cursor to row 0, column 0 of page 0 (DX checked below)
        "INT 21 AX=4000 BX=0001 CX=001D",  # 29 bytes to handle 1
        "WRITE 1 " + MESSAGE[port].hex().upper(),
        "INT 14 AX=00E3",  # initialise: 9600 baud, no parity, 1 stop bit, 8 data bits
        "INT 14 AX=01FF",  # send 0xFF
    ]


class ProgramGateTest(unittest.TestCase):
    def check_priming(self, log, port):
        expected = priming(port)
        got = calls(log)[:len(expected)]
        self.assertEqual(len(got), len(expected), log)
        for line, start in zip(got, expected):
            self.assertTrue(line.startswith(start), "%r is not %r\n%s" % (line, start, "\n".join(log)))
        self.assertTrue(got[1].endswith("DX=0000"), got[1])
        for line in (got[4], got[5]):
            self.assertTrue(line.endswith("DX=%04X" % port), "the program's own port: " + line)

    def test_every_path_is_8086_code_and_makes_the_right_calls(self):
        # serial: what the BIOS and the UART answer; drain: the line status reads expected.
        for name, port in (("PORTPRM1.COM", 0), ("PORTPRM2.COM", 1)):
            com = os.path.join(harness.DOS, name)
            for serial, tail in (("ok", ""), ("ok", "COM2 /X"), ("timeout", ""), ("absent", ""),
                                 ("stuck", "")):
                with self.subTest(name, serial=serial, tail=tail):
                    status, log = gate(com, "--serial", serial, "--tail", tail)
                    self.assertEqual(status, 0, "\n".join(log))
                    self.check_priming(log, port)
                    rest = calls(log)[len(priming(port)):]
                    self.assertTrue(rest[-2].startswith("INT 21 AX=4C00"), log)  # exit with status 0
                    self.assertEqual(rest[-1], "EXIT 0")
                    drain = rest[:-2]
                    if serial == "ok":
                        self.assertEqual(drain, [LSR[port]], "one look: the transmitter is empty")
                    elif serial == "stuck":
                        # Polled until two timer ticks have passed, never for ever.
                        self.assertEqual(len(drain), 1, log)
                        self.assertTrue(drain[0].startswith(LSR[port] + " x"), drain)
                        self.assertLessEqual(counter(log, "TICKS"), 3)
                    else:
                        self.assertEqual(drain, [], "no UART to wait for after a failed send")

    def test_keycodes(self):
        com = os.path.join(harness.DOS, "KEYCODES.COM")
        keys = ["1E61", "1C0D", "4800", "3B00", "8400", "011B"]
        status, log = gate(com, "--keys", ",".join(keys))
        self.assertEqual(status, 0, "\n".join(log))
        written = b"".join(bytes.fromhex(line.split()[2]) for line in log if line.startswith("WRITE 1 "))
        self.assertEqual(written, "".join("%s %s\r\n" % (k[:2], k[2:]) for k in keys).encode())
        self.assertEqual(sum(line.startswith("INT 16 AX=00") for line in log), len(keys))
        self.assertNotIn("ZERO-LENGTH WRITE", log)
        self.assertEqual(calls(log)[-1], "EXIT 0")

        status, log = gate(com, "--no-keyboard")
        self.assertEqual((status, calls(log)[-1]), (0, "EXIT 0"), "carry from INT 16h: it ends at once")
        self.assertFalse([line for line in log if line.startswith("WRITE")])


class GateItselfTest(unittest.TestCase):
    """The gate refuses what an 8088 cannot run: small images, one instruction each."""

    EXIT = bytes.fromhex("B44CCD21")  # mov ah,4Ch / int 21h

    def run_image(self, code):
        with tempfile.NamedTemporaryFile(suffix=".COM") as f:
            f.write(code + self.EXIT)
            f.flush()
            return gate(f.name)

    def test_later_instructions_are_refused_before_they_run(self):
        for text, code in (("xor eax,eax (386)", "6631C0"), ("pusha (186)", "60"),
                           ("shl ax,4 (186)", "C1E004"), ("movzx ax,al (386)", "0FB6C0"),
                           ("mov fs,ax (386)", "8EE0"), ("fld1 (8087)", "D9E8"),
                           ("push 1 (186)", "6A01")):
            with self.subTest(text):
                status, log = self.run_image(bytes.fromhex(code))
                self.assertEqual(status, 2, log)
                self.assertTrue(log[0].startswith("NOT8086 1000:0100"), log)
                self.assertEqual(counter(log, "INSTRUCTIONS"), 1, "refused before it ran")

    def test_8086_code_passes(self):
        status, log = self.run_image(bytes.fromhex("31C0" "D1E0" "F3A4" "26A10000"))
        self.assertEqual(status, 0, log)
        self.assertTrue(calls(log)[-1].startswith("EXIT"), log)


if __name__ == "__main__":
    harness.main()
