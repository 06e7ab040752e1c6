#!/usr/bin/env python3
"""Times a remote priming against ser2net on loopback, and the bound against a server that never answers.

    bench/remote.py [BUILD_DIR]     (default: build; as root, for a network namespace of its own)

ser2net (Debian: ser2net) serves a pseudo-terminal of this script's on a Telnet
port with RFC 2217 and on a raw one; the unanswering server is the suite's own
(tests/net_server.py, a listener whose queue is full). Each run is the whole
program, started afresh, in one tests/confine for all of them.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
os.environ.setdefault("PORTPRIME_PROGRAMS_FILE", os.path.join(BUILD, "programs.json"))  # for the suite's pieces
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import remote_cases  # noqa: E402

PROGRAM = os.path.join(BUILD, "bin", json.load(open(os.path.join(BUILD, "programs.json")))[0]["name"])
CONFINE = os.path.join(HERE, "..", "tests", "confine")


# Runs the program argv[2] times in one confinement (whose own start is not the program's time).
LOOP = """
import json, subprocess, sys, time
times = []
for _ in range(int(sys.argv[2])):
    started = time.monotonic()
    subprocess.run([sys.argv[1]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=30)
    times.append(time.monotonic() - started)
print(json.dumps(times))
"""


def timed(net, url, runs):
    """Seconds per run of the program on url, each run whole."""
    env = dict(os.environ, PORTPRIME_COM1=url, PORTPRIME_COM2="")
    out = subprocess.run(net.enter([CONFINE, sys.executable, "-c", LOOP, PROGRAM, str(runs)]), env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True, timeout=120).stdout
    return json.loads(out)


def show(what, times):
    print("%-44s median %6.1f ms  min %6.1f  max %6.1f  (%d runs)" % (
        what, 1000 * statistics.median(times), 1000 * min(times), 1000 * max(times), len(times)))


def main():
    net = remote_cases.NetNamespace(remote_cases.ClassReporter)
    master, slave = os.openpty()
    threading.Thread(target=lambda: remote_cases.drain_forever(master), daemon=True).start()
    tmp = tempfile.mkdtemp(prefix="portprime-bench-")
    config = remote_cases.ser2net_config(os.path.join(tmp, "ser2net.yaml"), os.ttyname(slave))
    ser2net = subprocess.Popen(net.enter(["ser2net", "-n", "-d", "-c", config]), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        remote_cases.wait_listening(net, ser2net, (7001, 7002))
        show("rfc2217:// against ser2net on loopback", timed(net, "rfc2217://127.0.0.1:7001", 30))
        show("socket:// against ser2net on loopback", timed(net, "socket://127.0.0.1:7002", 30))
        server = subprocess.Popen(net.enter([sys.executable, remote_cases.SERVER, "unaccepting", "127.0.0.1",
                                             os.path.join(tmp, "sent")]), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline().split()[1])
        show("rfc2217:// to a server that never answers", timed(net, "rfc2217://127.0.0.1:%d" % port, 3))
        remote_cases.finish(server)
    finally:
        remote_cases.end(ser2net)
        net.close()


main()
