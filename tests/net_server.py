"""Test fixture: a network serial server of one connection, good or hostile, that keeps every byte its client sends.

    net_server.py BEHAVIOUR HOST OUT

Listens on HOST (an IPv4 or IPv6 address) at a port of the system's choosing, says
"listening PORT" on stdout once it does, serves one client as BEHAVIOUR says, and
writes all the client sent to OUT once the client has closed (or after 10 s).

    good      a Telnet server taking BINARY and COM-PORT-OPTION: agrees to them and
              acknowledges every setting as asked
    split     as good, each byte of its answers in a TCP segment of its own
    slow      as good, but takes 0.3 s after its client has shut its side to tell the modem
              lines (NOTIFY-MODEMSTATE) and close: a client that did not wait for that has
              gone, and its system resets the connection, which OUT then ends with "<reset>"
    other     as good, but sets 115200 baud whatever is asked
    some      as good, but acknowledges the baud rate and the data size alone
    silent    accepts and says nothing
    close     accepts and closes at once
    busy      says it is busy, as ser2net does, and closes
    telnet-busy  as ser2net's Telnet port says it is busy: its negotiation first, then, once
              its client has had time to answer, its words, and it closes with that unread
    chatty    as busy, at length, with a terminal's control sequences in its words
    plain     a Telnet server without RFC 2217: refuses COM-PORT-OPTION
    flood     asks for every option, over and over (IAC DO, IAC WILL)
    sb        opens a subnegotiation and never ends it
    junk      1 MB of random bytes
    refusing  nothing listens on the port
    unaccepting  listens, but its queue is full: the client's connect is never answered,
              until the server's stdin is closed
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
import random
import socket
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, COM_PORT = 0, 44
WIDTH = {1: 4, 2: 1, 3: 1, 4: 1, 5: 1}


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


def commands(data):
    """The client's option requests and Com Port settings, as (verb, option) and (code, value)."""
    options, settings, i = [], [], 0
    while i < len(data):
        if data[i] != IAC or i + 1 >= len(data):
            i += 1
            continue
        verb = data[i + 1]
        if verb in (DO, DONT, WILL, WONT) and i + 2 < len(data):
            options.append((verb, data[i + 2]))
            i += 3
        elif verb == SB:
            end = data.find(bytes([IAC, SE]), i)
            if end < 0:
                break
            body = data[i + 2:end].replace(b"\xff\xff", b"\xff")
            if len(body) >= 2 and body[0] == COM_PORT:
                settings.append((body[1], int.from_bytes(body[2:], "big")))
            i = end + 2
        else:
            i += 2
    return options, settings


class Server:
    def __init__(self, behaviour, conn):
        self.behaviour, self.conn, self.got, self.answered = behaviour, conn, b"", 0

    def send(self, data):
        if self.behaviour == "split":
            for b in data:  # each its own segment: TCP_NODELAY, and the client's read in between
                self.conn.sendall(bytes([b]))
                time.sleep(0.005)
        else:
            self.conn.sendall(data)

    def answer(self):
        options, settings = commands(self.got)
        out = b""
        for verb, option in options[self.answered_options:]:
            if self.behaviour == "plain" and option == COM_PORT:
                out += bytes([IAC, DONT, option])
            elif option in (BINARY, COM_PORT):
                out += bytes([IAC, {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}[verb], option])
        for code, value in settings[self.answered:]:
            if self.behaviour == "some" and code not in (1, 2):
                continue
            if self.behaviour == "other" and code == 1:
                value = 115200
            out += bytes([IAC, SB, COM_PORT, code + 100]) + escape(value.to_bytes(WIDTH.get(code, 1), "big")) + \
                bytes([IAC, SE])
        self.answered_options, self.answered = len(options), len(settings)
        if out:
            self.send(out)

    def serve(self):
        self.answered_options = 0
        b = self.behaviour
        if b == "close":
            return
        if b == "busy":
            self.conn.sendall(b"Port already in use\r\n")
            return
        if b == "telnet-busy":
            self.conn.sendall(bytes([IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, BINARY,
                                     IAC, WILL, BINARY, IAC, DO, COM_PORT]))
            time.sleep(0.05)  # the client's answers and settings come meanwhile, and stay unread
            self.conn.sendall(b"Port already in use\r\n")
            return
        if b == "chatty":
            self.conn.sendall(b"\x1b[2J\x1b]0;owned\x07Port \xc2\x9b busy, " + b"ask the lab " * 20 + b"\r\n")
            return
        if b == "sb":
            self.conn.sendall(bytes([IAC, SB, COM_PORT, 101, 0, 0]))
        if b == "junk":
            junk = random.Random(1).randbytes(1 << 20)
            self.conn.setblocking(False)
            sent = 0
            while sent < len(junk):
                try:
                    sent += self.conn.send(junk[sent:])
                except BlockingIOError:
                    self.read(0.01)
                if self.closed:
                    return
            self.conn.setblocking(True)
        deadline = time.monotonic() + 10
        while not self.closed and time.monotonic() < deadline:
            if b == "flood":
                try:
                    self.conn.send(bytes(v for o in range(256) for v in (IAC, DO, o, IAC, WILL, o)), socket.MSG_DONTWAIT)
                except BlockingIOError:
                    pass
                except OSError:
                    return
            self.read(0.01 if b == "flood" else 1)
            if b in ("good", "split", "other", "some", "plain", "slow"):
                self.answer()
        if b == "slow" and self.closed:
            time.sleep(0.3)  # a server still passing the byte to its line
            try:
                for _ in range(2):  # the first is answered by a reset, the second meets it
                    self.conn.sendall(bytes([IAC, SB, COM_PORT, 107, 0x30, IAC, SE]))
                    self.conn.settimeout(0.1)
                    self.conn.recv(1)
            except socket.timeout:
                pass
            except OSError:
                self.got += b"<reset>"

    closed = False

    def read(self, wait):
        self.conn.settimeout(wait)
        try:
            chunk = self.conn.recv(65536)
        except socket.timeout:
            return
        except OSError:
            chunk = b""
        self.got += chunk
        self.closed = not chunk


def main():
    behaviour, host, out = sys.argv[1:4]
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((host, 0))
    port = listener.getsockname()[1]
    if behaviour == "refusing":
        listener.close()  # the port is the system's to give again, but nothing listens on it now
        print("listening %d" % port, flush=True)
        return
    listener.listen(0)
    if behaviour == "unaccepting":
        # A backlog of 0 holds one connection: the fixture's own fills it, and the next SYN is dropped.
        filler = socket.create_connection((host, port))
        print("listening %d" % port, flush=True)
        sys.stdin.read()  # until the test is done with it
        filler.close()
        return
    print("listening %d" % port, flush=True)
    listener.settimeout(10)
    conn, _ = listener.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    server = Server(behaviour, conn)
    try:
        server.serve()
    finally:
        conn.close()
        with open(out, "wb") as f:
            f.write(server.got)


main()
