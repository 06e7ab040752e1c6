"""Test helper: connects to a TCP port until it takes the connection, then prints all it is sent until it closes.

    ser2net_client.py HOST PORT SECONDS
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
import socket
import sys
import time

deadline = time.monotonic() + float(sys.argv[3])
while True:
    try:
        conn = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=1)
        break
    except OSError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.05)  # the server is starting: it listens once its configuration is read
conn.settimeout(max(0.1, deadline - time.monotonic()))
data = b""
try:
    while True:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
except socket.timeout:
    data += b"<open>"  # still connected when the time was up: the server took the line
sys.stdout.write(repr(data) + "\n")
