"""The 8086 gate: each .COM run instruction by instruction on an 8086 of the test's own (gate86),
every BIOS and DOS call it makes checked, on the main path and on every time-out path."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import subprocess
import tempfile
import unittest

import harness

GATE = os.path.join(harness.TEST_BIN, "gate86")
MESSAGE = {p["port"]: p["message"].encode() for p in harness.PROGRAMS}
UART_BASES = (0x3F8, 0x2F8, 0x3E8, 0x2E8)  # COM1..COM4 in the gate's BIOS data area
LSR = {port: "IN %04X" % (UART_BASES[port] + 5) for port in range(4)}


def gate(com, *options):
    """(exit status, the calls logged) of one run; register dumps cut to what was asked for."""
    result = subprocess.run([GATE, *options, com], capture_output=True, timeout=harness.BOUND)
    return result.returncode, result.stdout.decode().splitlines()


def calls(log):
    """The log without the closing counters."""
    return [line for line in log if not line.startswith(("TICKS", "MIDNIGHT", "INSTRUCTIONS", "STACK_LOW"))]


def counter(log, name):
    return int(next(line for line in log if line.startswith(name)).split()[1])


def registers(line):
    """{"AX": 0x0600, ...} of one logged interrupt."""
    return {k: int(v, 16) for k, v in (field.split("=") for field in line.split()[2:])}


# What each service reads (by interrupt, then AH); every other register must be zero when it is
# raised, as every call starts from a known set. INT 10h is left out: clrscr sets all it passes.
READS = {0x14: {"AX", "DX"}, 0x16: {"AH"}, 0x21: {"AX", "BX", "CX", "DX"}}


def check_known_set(test, log):
    for line in log:
        if not line.startswith("INT "):
            continue
        number, regs = int(line.split()[1], 16), registers(line)
        if number not in READS:
            continue
        reads = READS[number]
        if "AH" in reads:
            test.assertEqual(regs.pop("AX") & 0xFF, 0, "AL is not read: " + line)
            reads = reads - {"AH"}
        for name, value in regs.items():
            if name not in reads:
                test.assertEqual(value, 0, "%s is not read, so it starts at 0: %s" % (name, line))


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


# serial: what the BIOS and the UART answer; clock: the timer; scramble: services that change
# BP SI DI DS ES and set DF; drain: what the transmitter wait must do.
CASES = [
    # serial    clock       scramble drain
    ("ok",      "ticking",  False, "one look"),
    ("ok",      "ticking",  True,  "one look"),
    ("timeout", "ticking",  False, "none"),
    ("timeout", "ticking",  True,  "none"),
    ("absent",  "ticking",  False, "none"),
    ("absent",  "ticking",  True,  "none"),
    ("stuck",   "ticking",  False, "two ticks"),
    ("stuck",   "ticking",  True,  "two ticks"),
    ("stuck",   "midnight", False, "two ticks"),  # the count wraps to 0 during the wait
    ("stuck",   "midnight", True,  "two ticks"),
    ("stuck",   "stalled",  False, "capped"),  # no tick ever comes: the poll count bounds it
    ("stuck",   "stalled",  True,  "capped"),
]


class GateCase(unittest.TestCase):
    def check_priming(self, log, port):
        expected = priming(port)
        got = calls(log)[:len(expected)]
        self.assertEqual(len(got), len(expected), log)
        for line, start in zip(got, expected):
            self.assertTrue(line.startswith(start), "%r is not %r\n%s" % (line, start, "\n".join(log)))
        self.assertEqual(registers(got[1])["DX"], 0, got[1])
        for line in (got[4], got[5]):
            self.assertEqual(registers(line)["DX"], port, "the program's own port: " + line)


class ProgramGateTest(GateCase):
    def test_every_path_is_8086_code_and_makes_the_right_calls(self):
        for name, port in ((p["dos"], p["port"]) for p in harness.PROGRAMS):
            com = os.path.join(harness.DOS, name)
            for serial, clock, scramble, drain_rule in CASES + [("ok", "ticking", False, "one look")]:
                tail = "COM2 /X" if drain_rule == "one look" and not scramble else ""
                with self.subTest(name, serial=serial, clock=clock, scramble=scramble, tail=tail):
                    options = ["--serial", serial, "--clock", clock, "--tail", tail]
                    status, log = gate(com, *options, *(["--scramble"] if scramble else []))
                    text = "\n".join(log)
                    self.assertEqual(status, 0, text)
                    self.check_priming(log, port)
                    check_known_set(self, log)
                    rest = calls(log)[len(priming(port)):]
                    self.assertTrue(rest[-2].startswith("INT 21 AX=4C00"), text)  # exit with status 0
                    self.assertEqual(rest[-1], "EXIT 0")
                    drain = rest[:-2]
                    if drain_rule == "one look":
                        self.assertEqual(drain, [LSR[port]], "the transmitter is empty at once")
                    elif drain_rule == "none":
                        self.assertEqual(drain, [], "no UART to wait for after a failed send")
                    else:
                        self.assertEqual(len(drain), 1, text)
                        self.assertTrue(drain[0].startswith(LSR[port] + " x"), drain)
                        if drain_rule == "two ticks":
                            # At least two ticks (110 ms at most) whatever the count reads.
                            self.assertGreaterEqual(counter(log, "TICKS"), 2, text)
                            self.assertLessEqual(counter(log, "TICKS"), 3, text)
                        else:
                            self.assertEqual(counter(log, "TICKS"), 0)
                            self.assertGreaterEqual(int(drain[0].split("x")[-1]), 100000,
                                                    "long enough for two ticks on a fast PC")
                    # DOS's date needs the midnight flag; reading the clock must leave it.
                    self.assertEqual(counter(log, "MIDNIGHT"), 1 if clock == "midnight" else 0, text)

    def test_keycodes(self):
        com = os.path.join(harness.DOS, "KEYCODES.COM")
        keys = ["1E61", "1C0D", "4800", "3B00", "8400", "011B"]
        for scramble in (False, True):
            with self.subTest(scramble=scramble):
                status, log = gate(com, "--keys", ",".join(keys), *(["--scramble"] if scramble else []))
                self.assertEqual(status, 0, "\n".join(log))
                written = b"".join(bytes.fromhex(line.split()[2]) for line in log if line.startswith("WRITE 1 "))
                self.assertEqual(written, "".join("%s %s\r\n" % (k[:2], k[2:]) for k in keys).encode())
                self.assertEqual(sum(line.startswith("INT 16 AX=00") for line in log), len(keys))
                check_known_set(self, log)
                self.assertNotIn("ZERO-LENGTH WRITE", log)
                self.assertEqual(calls(log)[-1], "EXIT 0")

        status, log = gate(com, "--no-keyboard")
        self.assertEqual((status, calls(log)[-1]), (0, "EXIT 0"), "carry from INT 16h: it ends at once")
        self.assertFalse([line for line in log if line.startswith("WRITE")])


class OldAndSmallDosTest(GateCase):
    """DOS 1.x, which has no function 4Ch, and blocks too small for the program and its stack."""

    def test_dos_1_ends_the_program_at_its_exit(self):
        for name, port in ((p["dos"], p["port"]) for p in harness.PROGRAMS):
            with self.subTest(name):
                status, log = gate(os.path.join(harness.DOS, name), "--dos", "1")
                text = "\n".join(log)
                self.assertEqual(status, 0, text)
                serial = [line for line in log if line.startswith("INT 14")]
                self.assertEqual([line.split()[2] for line in serial], ["AX=00E3", "AX=01FF"], text)
                self.assertTrue(all(registers(line)["DX"] == port for line in serial), text)
                self.assertEqual([line for line in log if line.startswith("OUT")], [], "no port written")
                self.assertTrue(calls(log)[-3].startswith("INT 21 AX=4C00"), text)
                self.assertEqual(calls(log)[-2:], [calls(log)[-2], "EXIT 0"])
                self.assertTrue(calls(log)[-2].startswith("INT 20"), text)
        status, log = gate(os.path.join(harness.DOS, "KEYCODES.COM"), "--dos", "1", "--keys", "1E61,011B")
        self.assertEqual((status, calls(log)[-1]), (0, "EXIT 0"), "one Esc ends it\n" + "\n".join(log))

    def test_a_block_too_small_is_refused_and_never_overrun(self):
        # DOS loads a .COM into any block that holds its image; where the stack starts in it
        # depends on the loader, and says nothing of the memory: a block that holds the image,
        # .bss and stack runs the program whatever the loader, and one a paragraph smaller is refused.
        for name, port in ((p["dos"], p["port"]) for p in harness.PROGRAMS):
            com = os.path.join(harness.DOS, name)
            end, image = harness.dos_image_end(name), 0x100 + os.path.getsize(com)
            fits = harness.dos_fits(name) * 16
            for loader in (["--loader", "dos3"], ["--loader", "dos2"], ["--loader", "fffe"], ["--sp", "0000"]):
                primed_from = None
                for block in range((image + 15) & ~15, 0x700, 0x10):
                    with self.subTest(name, loader=loader, block=hex(block)):
                        status, log = gate(com, "--memory", hex(block), *loader)
                        text = "\n".join(log)
                        self.assertEqual(status, 0, text)
                        self.assertFalse([line for line in log if line.startswith("OUTSIDE")], text)
                        check_known_set(self, log)
                        if calls(log)[0].startswith("INT 21 AX=4C08"):  # insufficient memory
                            self.assertIsNone(primed_from, "refused in a larger block than one it ran in")
                            self.assertEqual(calls(log)[1:], ["EXIT 8"], "before anything else")
                            continue
                        primed_from = primed_from or block
                        self.check_priming(log, port)
                        self.assertEqual(calls(log)[-1], "EXIT 0", text)
                        self.assertGreater(counter(log, "STACK_LOW"), end, "the stack reached the image")
                self.assertEqual(primed_from, fits, "the block the program fits exactly, under %s" % loader)

    def test_a_stack_at_the_top_of_a_whole_segment(self):
        # SP 0 is the top of a 64 KiB segment (the first push goes to FFFEh), as a loader that
        # pushes nothing hands it over: the whole segment, or a small block, all the same.
        for name, port in ((p["dos"], p["port"]) for p in harness.PROGRAMS):
            for memory in ([], ["--memory", "0x800"]):
                with self.subTest(name, memory=memory):
                    status, log = gate(os.path.join(harness.DOS, name), "--sp", "0000", *memory)
                    text = "\n".join(log)
                    self.assertEqual(status, 0, text)
                    self.assertFalse([line for line in log if line.startswith("OUTSIDE")], text)
                    self.check_priming(log, port)
                    self.assertEqual(calls(log)[-1], "EXIT 0", text)


class PrintfTest(unittest.TestCase):
    """The layer's printf against a C printf for the same formats (PRINTF.COM, built with bcc's
    standard calling convention, keeps pointers in SI and DI across every call)."""

    # The probe's formats and arguments, in its order; what C writes for each.
    EXPECTED = b"".join([
        b"plain|", b"%c|" % b"A", b"%s|" % b"str", b"%s|" % b"", b"%%|" % (),
        b"a%cb%sc%%|" % (b"x", b"yz"), b"%c%c|" % (b"A", b"B"), b"%s%s|" % (b"one", b"two"),
        b"q|",  # an unknown conversion stands for itself
        b"",    # a lone % at the very end writes nothing
        b"kept kept",  # the probe's SI and DI pointers, after all those calls
    ])

    def test_conversions(self):
        com = os.path.join(harness.DOS_PROBES, "PRINTF.COM")
        for scramble in (False, True):
            with self.subTest(scramble=scramble):
                status, log = gate(com, *(["--scramble"] if scramble else []))
                self.assertEqual(status, 0, "\n".join(log))
                written = b"".join(bytes.fromhex(line.split()[2]) for line in log if line.startswith("WRITE 1 "))
                self.assertEqual(written, self.EXPECTED)
                self.assertNotIn("ZERO-LENGTH WRITE", log)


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
