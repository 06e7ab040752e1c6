"""The .COM programs in an emulated PC (dosbox, headless): output, exit status, UARTs, line bytes, screen, keys."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

import harness

PROBES = harness.DOS_PROBES
PROGRAMS = {p["dos"][:-4]: p["port"] for p in harness.PROGRAMS}  # DOS command name: port
MESSAGE = {p["port"]: p["message"].encode() for p in harness.PROGRAMS}
UARTS = 4  # dosbox's COM1..COM4
FIRST, LAST = (p["dos"][:-4] for p in (harness.PROGRAMS[0], harness.PROGRAMS[-1]))  # for rows of one program

CONF = """\
[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[serial]
{serial}
[autoexec]
mount c "{folder}"
c:
@echo off
{commands}
exit
"""


class Listener:
    """A loopback TCP peer for one emulated serial port: keeps every byte it gets."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(harness.BOUND)
        self.port = self.sock.getsockname()[1]
        self.data = b""
        self.connected = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        self.connected = True
        with conn:
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                self.data += chunk

    def close(self):
        self.sock.close()
        self.thread.join(harness.BOUND)

    def setting(self):
        return "nullmodem server:127.0.0.1 port:%d transparent:1 txdelay:0" % self.port


class Session:
    """One dosbox run: a folder with the programs and probes, an autoexec of commands."""

    def __init__(self, commands, serial1="disabled", serial2="disabled", serial=None):
        # serial: {port number: dosbox setting}; the other UARTs disabled.
        settings = {0: serial1, 1: serial2, **(serial or {})}
        self.folder = tempfile.mkdtemp(prefix="portprime-dos-")
        for src in (harness.DOS, PROBES):
            for name in os.listdir(src):
                if name.endswith(".COM"):
                    shutil.copy(os.path.join(src, name), self.folder)
        conf = os.path.join(self.folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(serial="\n".join("serial%d=%s" % (n + 1, settings.get(n, "disabled"))
                                                  for n in range(UARTS)), folder=self.folder,
                                commands="\n".join(commands)))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.folder)
        self.result = subprocess.run(harness.confined(["dosbox", "-conf", conf, "-noconsole"]), env=env,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                     cwd=self.folder)

    def file(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.folder, True)


def errorlevel_check(tag):
    """Batch lines that leave <tag>.OK only when the last program ended with errorlevel 0."""
    return ["if errorlevel 1 goto not%s" % tag, "echo ok > %s.OK" % tag, ":not%s" % tag]


def uart_table(text):
    """UARTGET's report as {port number: (divisor, line control)} or None for absent."""
    table = {}
    for line in text.decode().splitlines():
        name, *rest = line.split()
        table[int(name[3]) - 1] = None if rest == ["absent"] else (int(rest[0], 16), int(rest[1], 16))
    return table


class DosTestCase(unittest.TestCase):
    def session(self, commands, **serial):
        s = Session(commands, **serial)
        self.addCleanup(s.close)
        self.assertEqual(s.result.returncode, 0, s.result.stderr.decode(errors="replace"))
        return s


class PortTest(DosTestCase):
    def test_each_program_primes_its_own_port(self):
        for prog, port in PROGRAMS.items():
            with self.subTest(prog):
                used = sorted(set(PROGRAMS.values()))  # a null-modem line on each program's port
                lines = {n: Listener() for n in used}
                for line in lines.values():
                    self.addCleanup(line.close)
                s = self.session(
                    ["UARTSET", prog + " > OUT.TXT"] + errorlevel_check("RUN1")
                    + [prog + " COM2 /X > ARGS.TXT"] + errorlevel_check("RUN2")
                    + ["UARTGET > UART.TXT"],
                    serial={n: line.setting() for n, line in lines.items()})
                self.assertEqual(s.file("OUT.TXT"), MESSAGE[port])
                self.assertEqual(s.file("ARGS.TXT"), MESSAGE[port], "arguments change nothing")
                self.assertIsNotNone(s.file("RUN1.OK"), "errorlevel 0")
                self.assertIsNotNone(s.file("RUN2.OK"), "errorlevel 0 with arguments")
                for line in lines.values():
                    line.close()
                self.assertTrue(lines[port].connected)
                self.assertEqual(lines[port].data, b"\xff\xff", "one 0xFF per run")
                uarts = uart_table(s.file("UART.TXT"))
                self.assertEqual(uarts[port], (12, 0x03), "9600 baud, 8N1")
                for other in used:
                    if other != port:
                        self.assertEqual(lines[other].data, b"", "nothing on another port")
                        self.assertEqual(uarts[other], (1, 0x1F), "another UART untouched")

    def test_port_that_times_out_or_is_absent(self):
        for setting in ("dummy", "disabled"):
            with self.subTest(setting):
                s = self.session([FIRST + " > OUT.TXT"] + errorlevel_check("RUN"),
                                 serial={PROGRAMS[FIRST]: setting})
                self.assertEqual(s.file("OUT.TXT"), MESSAGE[PROGRAMS[FIRST]])
                self.assertIsNotNone(s.file("RUN.OK"))


class OldAndSmallDosTest(DosTestCase):
    """LOWMEM runs a program in a block of a given size with a guard block above it, or with
    INT 21h answering as DOS 1.x does."""

    REPORT = re.compile(rb"(.*)(LOAD|EXIT) ([0-9A-F]+)(?: [0-9A-F]+)?(?: GUARD ([0-9A-F]+))?(?: BLOCK ([0-9A-F]+))?\r\n",
                        re.S)

    def report(self, text, block=False):
        match = self.REPORT.fullmatch(text or b"")
        self.assertIsNotNone(match, text)
        output, how, code, guard, paragraphs = match.groups()
        found = output, how.decode(), int(code, 16), guard and int(guard, 16)
        return found + (paragraphs and int(paragraphs, 16),) if block else found

    def test_a_small_block_is_refused_or_used_within_it(self):
        # From blocks dosbox will not load a .COM into, through ones too small for the
        # program's stack, to ones it runs in.
        port = PROGRAMS[FIRST]
        sizes = range(0x40, 0x68, 4)  # paragraphs
        line = Listener()
        self.addCleanup(line.close)
        s = self.session(["LOWMEM %X D %s.COM > M%X.TXT" % (size, FIRST, size) for size in sizes],
                         serial={port: line.setting()})
        order = ["not loaded", "refused", "primed"]
        seen = []
        for size in sizes:
            with self.subTest(paragraphs=hex(size)):
                output, how, code, guard = self.report(s.file("M%X.TXT" % size))
                self.assertEqual(guard, 0, "written past the block")
                if how == "LOAD":
                    self.assertEqual((output, code), (b"", 8))
                    seen.append("not loaded")
                elif code == 8:
                    self.assertEqual(output, b"", "refused before anything is shown")
                    seen.append("refused")
                else:
                    self.assertEqual((output, code), (MESSAGE[port], 0))
                    seen.append("primed")
        self.assertEqual(seen, sorted(seen, key=order.index), "a larger block never does worse")
        self.assertIn("refused", seen)
        self.assertIn("primed", seen)
        line.close()
        self.assertEqual(line.data, b"\xff" * seen.count("primed"), "a refused run sends nothing")

    def test_a_block_that_fits_runs_whatever_the_stack_handed_over(self):
        # Through the probe's own loader, as other loaders hand a .COM over, where DOSBox's EXEC
        # gives FFFEh: the stack at the block's end (SP 04FEh in a 50h-paragraph block), or at 0,
        # the top of a whole segment. Blocks from a paragraph short of the image, .bss and stack
        # to a few more: one that holds them runs, one that does not is refused.
        port = PROGRAMS[FIRST]
        fits = harness.dos_fits(FIRST + ".COM")
        regions = range(fits - 2, fits + 14)  # the block is the region less the environment's copy
        line = Listener()
        self.addCleanup(line.close)
        s = self.session(["LOWMEM %X D %s %s.COM > %s%X.TXT" % (r, mode, FIRST, mode, r) for mode in "EZ" for r in regions],
                         serial={port: line.setting()})
        primed = 0
        for mode in "EZ":
            blocks = set()
            for region in regions:
                with self.subTest(mode=mode, region=hex(region)):
                    output, how, code, guard, block = self.report(s.file("%s%X.TXT" % (mode, region)), block=True)
                    self.assertEqual(guard, 0, "written past the block")
                    if how == "LOAD":
                        continue
                    blocks.add(block)
                    if block >= fits:
                        self.assertEqual((output, code), (MESSAGE[port], 0), "a block of %X paragraphs" % block)
                        primed += 1
                    else:
                        self.assertEqual((output, code), (b"", 8), "a block of %X paragraphs" % block)
            self.assertLessEqual({fits - 1, fits}, blocks, "the blocks either side of the fit were not tried")
        line.close()
        self.assertEqual(line.data, b"\xff" * primed, "a refused run sends nothing")

    def test_dos_1_ends_at_the_exit(self):
        used = sorted(set(PROGRAMS.values()))
        lines = {n: Listener() for n in used}
        for line in lines.values():
            self.addCleanup(line.close)
        s = self.session(["UARTSET"] + ["LOWMEM 0 1 %s.COM > D%d.TXT" % (prog, port) for prog, port in PROGRAMS.items()]
                         + ["UARTGET > UART.TXT", "KEYSTUFF 1E61 011B 1E30 011B", "LOWMEM 0 1 KEYCODES.COM > K1.TXT",
                            "KEYCODES > K2.TXT"],
                         serial={n: line.setting() for n, line in lines.items()})
        for prog, port in PROGRAMS.items():
            with self.subTest(prog):
                # No function 40h on DOS 1.x: no message, and INT 20h's exit, status 0.
                self.assertEqual(self.report(s.file("D%d.TXT" % port)), (b"", "EXIT", 0, None))
        for line in lines.values():
            line.close()
        uarts = uart_table(s.file("UART.TXT"))
        for port in used:
            self.assertEqual(lines[port].data, b"\xff", "one 0xFF from its own program")
            self.assertEqual(uarts[port], (12, 0x03), "9600 baud, 8N1")
        self.assertEqual(self.report(s.file("K1.TXT")), (b"", "EXIT", 0, None))
        self.assertEqual(s.file("K2.TXT"), b"1E 30\r\n01 1B\r\n", "the first Esc ended the DOS 1.x run")


class ScreenTest(DosTestCase):
    def screen(self, report):
        lines = report.decode("latin-1").split("\r\n")
        cursor = lines[-2].split()
        rows = [line.rsplit("|", 1) for line in lines[:-2]]
        return rows, (int(cursor[1], 16), int(cursor[2], 16))

    def test_console_is_cleared_with_the_message_top_left(self):
        # In whatever text mode is set: clearing must not switch to 80x25.
        for mode, setup, size in (("80x25", [], (80, 25)), ("40x25", ["VMODE 40"], (40, 25)),
                                  ("80x50", ["VMODE 50"], (80, 50))):
            with self.subTest(mode):
                s = self.session(setup + ["FILLSCR", "SCREEN > BEFORE.TXT", FIRST, "SCREEN > SCREEN.TXT"])
                before, before_cursor = self.screen(s.file("BEFORE.TXT"))
                self.assertTrue(all(text == "X" * size[0] and attr == "1E" for text, attr in before),
                                "the fill took")
                self.assertEqual(before_cursor, (12, 40))
                rows, cursor = self.screen(s.file("SCREEN.TXT"))
                self.assertEqual((len(rows[0][0]), len(rows)), size, "the mode is kept")
                self.assertEqual(rows[0][0].rstrip(), MESSAGE[PROGRAMS[FIRST]].decode())
                for text, attr in rows:
                    self.assertEqual(attr, "07", "normal attribute everywhere")
                self.assertEqual([text for text, _ in rows[1:] if text.strip()], [])
                self.assertEqual(cursor, (0, len(MESSAGE[PROGRAMS[FIRST]])))

    def test_redirected_output_still_clears_the_screen(self):
        s = self.session(["FILLSCR", LAST + " > OUT.TXT", "SCREEN > SCREEN.TXT"])
        self.assertEqual(s.file("OUT.TXT"), MESSAGE[PROGRAMS[LAST]])
        rows, cursor = self.screen(s.file("SCREEN.TXT"))
        self.assertEqual([text for text, _ in rows if text.strip()], [])
        self.assertEqual(cursor, (0, 0))


class KeysTest(DosTestCase):
    def test_keycodes_shows_the_bios_codes(self):
        # An ordinary key, Enter, a cursor key, a function key, a scan code of
        # 128 or more; Esc ends the queue so the reader never waits.
        keys = ["1E61", "1C0D", "4800", "3B00", "8400", "011B"]
        s = self.session(["KEYSTUFF " + " ".join(keys), "KEYCODES > KEYS.TXT"])
        expected = "".join("%s %s\r\n" % (k[:2], k[2:]) for k in keys).encode()
        self.assertEqual(s.file("KEYS.TXT"), expected)


if __name__ == "__main__":
    harness.main(needs=("dosbox",))
