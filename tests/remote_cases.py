"""Shared pieces of the remote-port suites (Linux and Windows): a network namespace of the test's own,
the test's server in it, ser2net in it, and the table of what servers do with what each run must show."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import os
import re
import shutil
import subprocess
import sys
import termios
import time
import unittest

import harness

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "net_server.py")
# A remote run is bounded to 2 s from its connect to its close; a run of the program, with its
# start under confine (and an emulator or sanitizer), is given this long before it counts as held.
HELD = 5.0

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
# What every rfc2217 run asks first: BINARY both ways and the Com Port option, then the line.
OFFERS = bytes([IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44])
SETTINGS = bytes([IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 2, 8, IAC, SE,
                  IAC, SB, 44, 3, 1, IAC, SE, IAC, SB, 44, 4, 1, IAC, SE, IAC, SB, 44, 5, 1, IAC, SE])
# What an rfc2217 run asks once its byte has gone: the speed (0, a question), which the server
# answers once it has read all that came before.
QUERY = bytes([IAC, SB, 44, 1, 0, 0, 0, 0, IAC, SE])
PRIMED = "primed: 9600 baud, no parity, 1 stop bit, 8 data bits, acknowledged by the server; " \
         "the byte 0xFF handed over"
RAW_PRIMED = "primed: line settings left to the server; the byte 0xFF handed over"
BUSY = 'left alone: in use: the server said "Port already in use" and closed the connection'
NO_ANSWER = "left alone: no answer from {where} within 2 s"
# Its words cut to 64 bytes, each control character (C1 too) as \xNN: none reaches the terminal.
CHATTY = r'left alone: in use: the server said "\x1b[2J\x1b]0;owned\x07Port \xc2\x9b busy, ask the lab ask the lab ' \
         r'ask the lab" and closed the connection'

# What each behaviour of the test's server (net_server.py) must come to, over Telnet and raw:
# the verbose line's end (a regular expression for the junk, whose random bytes may hold any
# command), and whether the data byte is sent.
ROWS = [
    ("good", "rfc2217", PRIMED, True),
    ("split", "rfc2217", PRIMED, True),
    ("slow", "rfc2217", PRIMED, True),
    ("other", "rfc2217", "left alone: the server set 115200 baud, not 9600", False),
    ("some", "rfc2217", "left alone: {where} did not acknowledge the parity, the stop size, the flow control "
                        "within 2 s", False),
    ("silent", "rfc2217", NO_ANSWER, False),
    ("close", "rfc2217", "left alone: the server closed the connection before it answered", False),
    ("busy", "rfc2217", BUSY, False),
    ("telnet-busy", "rfc2217", BUSY, False),
    ("chatty", "rfc2217", CHATTY, False),
    ("plain", "rfc2217", "left alone: the server does not take RFC 2217 (it refused the Com Port option)", False),
    ("flood", "rfc2217", "left alone: {where} did not acknowledge the baud rate, the data size, the parity, "
                         "the stop size, the flow control within 2 s", False),
    ("sb", "rfc2217", NO_ANSWER, False),
    ("junk", "rfc2217", re.compile(r"left alone: (no answer from|\S+ did not acknowledge) .* within 2 s$"), False),
    ("refusing", "rfc2217", "left alone: connection refused", False),
    ("unaccepting", "rfc2217", NO_ANSWER, False),
    ("good", "socket", RAW_PRIMED, True),
    ("silent", "socket", RAW_PRIMED, True),
    ("slow", "socket", RAW_PRIMED, True),
    ("busy", "socket", BUSY, False),
    ("chatty", "socket", CHATTY, False),
    ("close", "socket", "left alone: the server closed the connection before it took the port", False),
    ("refusing", "socket", "left alone: connection refused", False),
    ("unaccepting", "socket", NO_ANSWER, False),
]

# Malformed URLs, and what each is told as: none names a port.
BAD_URLS = [
    ("rfc2217://127.0.0.1", "not a port URL: no port"),
    ("rfc2217://127.0.0.1:", "not a port URL: no port"),
    ("rfc2217://127.0.0.1:0", "not a port URL: the port is not 1 to 65535"),
    ("socket://127.0.0.1:65536", "not a port URL: the port is not 1 to 65535"),
    ("socket://127.0.0.1:99999999999999999999", "not a port URL: the port is not 1 to 65535"),
    ("telnet://127.0.0.1:7001", "not a port URL: the scheme is neither rfc2217:// nor socket://"),
    ("rfc2217://127.0.0.1:7001/", "not a port URL: junk after the port"),
    ("rfc2217://127.0.0.1:7001 x", "not a port URL: junk after the port"),
    ("socket://127.0.0.1:+7001", "not a port URL: junk after the host"),
    ("socket://a b:7001", "not a port URL: junk after the host"),
    ("socket://:7001", "not a port URL: no host"),
    ("socket://%s:7001" % ("h" * 254), "not a port URL: a host longer than any host's name (253 characters)"),
    ("rfc2217://[::1:7001", "not a port URL: an IPv6 address not ended by ]"),
    ("rfc2217://[]:7001", "not a port URL: no host"),
    ("rfc2217://[1::2::3]:7001", "not a port URL: [1::2::3] is not an IPv6 address"),
    ("rfc2217://::1:7001", "not a port URL: no host"),
    ("socket://1.2.3.4.5:7001", "1.2.3.4.5 is not an address, nor a name in the hosts file"),
]


def data_bytes(sent):
    """The data in what a client sent over Telnet: its commands taken out, IAC IAC as one 0xFF."""
    data, i = b"", 0
    while i < len(sent):
        if sent[i] != IAC:
            data += sent[i:i + 1]
            i += 1
        elif i + 1 < len(sent) and sent[i + 1] == IAC:
            data += b"\xff"
            i += 2
        elif i + 1 < len(sent) and sent[i + 1] == SB:
            end = sent.find(bytes([IAC, SE]), i)
            i = len(sent) if end < 0 else end + 2
        else:
            i += 3 if i + 1 < len(sent) and sent[i + 1] in (DO, DONT, WILL, WONT) else 2
    return data


class NetNamespace:
    """A network namespace of the test's own, held by a process of its own: loopback up, with a
    second address, which ser2net needs before it listens. Skips where none can be made (test is
    what harness.uncovered reports through); the caller closes it."""

    def __init__(self, test):
        for tool in ("unshare", "nsenter", "ip"):
            if not shutil.which(tool):
                harness.uncovered(test, "remote ports", "%s is not installed" % tool)
        if os.geteuid() != 0:
            harness.uncovered(test, "remote ports", "a network namespace of the test's needs root")
        self.holder = subprocess.Popen(
            ["unshare", "--net", "sh", "-c", "ip link set lo up && ip addr add 127.0.0.2/8 dev lo && "
             "echo ready && exec sleep 3600"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        if self.holder.stdout.readline().strip() != "ready":
            self.holder.wait(harness.BOUND)
            harness.uncovered(test, "remote ports", "no network namespace can be made here")

    def enter(self, argv):
        """argv run in the namespace."""
        return ["nsenter", "--net=/proc/%d/ns/net" % self.holder.pid, "--"] + list(argv)

    def server(self, test, behaviour, host, out):
        """The test's server (net_server.py) started in the namespace; gives the port it listens on."""
        proc = subprocess.Popen(self.enter([sys.executable, SERVER, behaviour, host, out]),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        test.addCleanup(end, proc)
        said = proc.stdout.readline().split()
        test.assertEqual(said[:1], ["listening"], "the test's server did not start")
        proc.port = int(said[1])
        return proc

    def ser2net(self, test, config, ports):
        """ser2net with config, a plain process of the test's in the namespace, once it listens on
        every one of ports."""
        proc = subprocess.Popen(self.enter(["ser2net", "-n", "-d", "-c", config]), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(end, proc)
        wait_listening(self, proc, ports)
        test.assertIsNone(proc.poll(), "ser2net ended")
        return proc

    def client(self, port):
        """A client of the test's holding a connection to port on 127.0.0.1 (ser2net takes it
        first) until it is ended; given once it is connected."""
        proc = subprocess.Popen(self.enter([
            sys.executable, "-c", "import socket, sys; s = socket.create_connection(('127.0.0.1', %d)); "
            "print('held', flush=True); sys.stdin.read()" % port]), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        if proc.stdout.readline().strip() != "held":
            end(proc)
            raise AssertionError("the test's client could not connect to port %d" % port)
        return proc

    def close(self):
        end(self.holder)


def wait_listening(net, proc, ports):
    """Waits until proc listens on every one of ports, as the namespace's own table of sockets
    shows, or has ended."""
    wanted = {"%04X" % p for p in ports}

    def listening():
        with open("/proc/%d/net/tcp" % net.holder.pid) as f:
            rows = [line.split() for line in f.readlines()[1:]]
        return wanted <= {r[1].split(":")[1] for r in rows if r[3] == "0A"} or proc.poll() is not None

    harness.wait_for(listening, "the server to listen")


def drain_forever(fd):
    """Reads a pty's master for as long as it is open, so that the line never fills up."""
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


class ClassReporter:
    """What a namespace made for a whole test class (in setUpClass) reports through."""

    @staticmethod
    def skipTest(why):
        raise unittest.SkipTest(why)

    @staticmethod
    def fail(why):
        raise AssertionError(why)


def end(proc):
    """Ends a process the test started, by its pid."""
    if proc.poll() is None:
        proc.kill()
    proc.wait(harness.BOUND)
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream:
            stream.close()


def finish(server):
    """Lets the test's server end on its own, as it does once its client has gone, and keep what it
    was sent; ends it where it has not within the bound."""
    server.stdin.close()
    try:
        server.wait(HELD)
    except subprocess.TimeoutExpired:
        pass
    end(server)


def sent_to(path):
    """What the test's server kept of its client's bytes; nothing where it kept none."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def ser2net_config(path, line):
    """The README's ser2net configuration (a Telnet port with RFC 2217 on 7001, a raw one on 7002),
    for line, which ser2net sets to 115200 7E2 (away from 9600 8N1) as a client comes."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")) as f:
        readme = f.read()
    example = re.search(r"A ser2net \(4\.x\) configuration.*?```yaml\n(.*?)```", readme, re.S).group(1)
    with open(path, "w") as f:
        f.write("%YAML 1.1\n---\n" + example.replace("/dev/ttyUSB0", line).replace("9600n81", "115200e72"))
    return path


def away_from_9600(line):
    """Sets the test's pty to 115200 7E2, so that only a priming brings it to 9600 8N1."""
    attrs = termios.tcgetattr(line.slave)
    attrs[4] = attrs[5] = termios.B115200
    attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CSTOPB
    termios.tcsetattr(line.slave, termios.TCSANOW, attrs)


def is_9600_8n1(attrs):
    cflag = attrs[2]
    return (attrs[4], cflag & termios.CSIZE, bool(cflag & termios.PARENB), bool(cflag & termios.CSTOPB)) == \
        (termios.B9600, termios.CS8, False, False)


def watch_line(line, proc, bound=HELD):
    """What reaches the pty while proc runs, with the pty's settings as the first byte came
    (ser2net puts them back once its client has left); waits for proc's end."""
    import select
    got, attrs, deadline = b"", None, time.monotonic() + bound
    while proc.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select([line.master], [], [], 0.05)
        if ready:
            if attrs is None:
                attrs = termios.tcgetattr(line.slave)
            got += os.read(line.master, 4096)
    proc.wait(harness.BOUND)
    return got + line.received(wait=0.1), attrs


def check_refused(test, told, url, why):
    """A bad URL's verbose line: the URL as given (its first 255 bytes, as every name in the
    lines is kept), then why it names no port."""
    test.assertEqual(told, "%s: COM1 %s: left alone: %s\n" % (harness.FIRST, url[:255], why))


def every_server_behaviour(test, run_url, lines):
    """Runs each row of ROWS against the test's own server: run_url(url) gives (status, verbose
    line, seconds); lines are the local ones, none of which may be touched."""
    for behaviour, scheme, expected, sends in ROWS:
        with test.subTest(behaviour=behaviour, scheme=scheme):
            out = os.path.join(test.tmp, "sent-%s-%s" % (scheme, behaviour))
            server = test.net.server(test, behaviour, "127.0.0.1", out)
            where = "127.0.0.1:%d" % server.port
            status, told, elapsed = run_url("%s://%s" % (scheme, where))
            finish(server)
            check_row(test, behaviour, scheme, told, expected, sends, sent_to(out), elapsed, status, where)
            for line in lines:
                test.assertEqual(line.received(wait=0), b"", "a local line was touched")


def check_row(test, behaviour, scheme, told, expected, sends, sent, elapsed, status, where):
    """One row's run: its status 0, within the bound, the verbose line as the row says, and the
    server given the data byte (FF FF over Telnet) only where the row says it is primed."""
    test.assertEqual(status, 0, "the run ended by a signal or failed")
    test.assertLess(elapsed, HELD, "the server held the run")
    line = told.strip().split(": ", 2)[-1] if told.count(": ") >= 2 else told
    if isinstance(expected, str):
        test.assertEqual(line, expected.format(where=where), told)
    else:
        test.assertRegex(line, expected)
    if scheme == "socket":
        test.assertEqual(sent, b"\xff" if sends else b"", "what the server was sent")
        return
    data = data_bytes(sent)
    test.assertEqual(data, b"\xff" if sends else b"", "the data in what the server was sent")
    if sends:
        test.assertEqual(sent, OFFERS + SETTINGS + b"\xff\xff" + QUERY, "the byte goes doubled, after the settings")
