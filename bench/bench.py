#!/usr/bin/env python3
"""Measures the first program side by side with what a user would run instead, on a pseudo-terminal it holds.

    bench/bench.py [BUILD_DIR]      (default: build; run scripts/demo or scripts/test first)

Measures the build's first program and the statically linked one (--preset
static, built here when missing).

Needs hyperfine and /usr/bin/time (Debian: hyperfine, time) and a C compiler;
pyserial (python3-serial) is measured when it is installed.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAIRED = sys.argv[1:2] == ["--paired"]  # bench.py --paired COMMAND FLOOR: one paired measure, for main
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not PAIRED else os.path.join(HERE, "..", "build"))
CONFINE = os.path.join(HERE, "..", "tests", "confine")
PROGRAM = None if PAIRED else json.load(open(os.path.join(BUILD, "programs.json")))[0]["name"]  # what is measured
STATIC = None if PAIRED else os.path.join(HERE, "..", "build-static", "bin", PROGRAM)  # --preset static
FLOOR_COM = 64  # hand-assembled: about 35 bytes of code and the 29-byte message


def drain(fd):
    """Reads the line for as long as it is open, so the pty never fills up."""
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


def peak_kib(command, env):
    """Largest resident set over a few runs, from /usr/bin/time."""
    peak = 0
    for _ in range(5):
        r = subprocess.run([CONFINE, "/usr/bin/time", "-f", "%M", "sh", "-c", command], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           start_new_session=True, timeout=60)
        peak = max(peak, int(r.stderr.decode().strip().splitlines()[-1]))
    return peak


def syscalls(command, env):
    """System calls one run makes, loader included, as strace -c counts them (0 without strace)."""
    if not shutil.which("strace"):
        return 0
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as log:
        subprocess.run([CONFINE, "strace", "-c", "-o", log.name] + shlex.split(command), env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        total = [line for line in log.read().splitlines() if line.rstrip().endswith("total")]
    return int(total[-1].split()[3]) if total else 0  # % time, seconds, usecs/call, calls


def paired_ratio(command, floor, env, runs=400):
    """The median, over runs taken in pairs (one after the other, each order in turn), of the
    command's time over the floor's: what the machine does meanwhile weighs on both alike."""
    ratios = []
    for i in range(runs):
        times = {}
        for which in ((command, floor) if i % 2 == 0 else (floor, command)):
            started = time.perf_counter()
            subprocess.run(shlex.split(which), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[which] = time.perf_counter() - started
        ratios.append(times[command] / times[floor])
    return statistics.median(ratios)


def main():
    for tool in ("hyperfine", "/usr/bin/time", "cc"):
        if not shutil.which(tool):
            sys.exit("bench: %s is missing (apt-get install hyperfine time gcc)" % tool)
    work = tempfile.mkdtemp(prefix="portprime-bench-")
    # The floor linked both ways, so that each build is held to its own kind.
    # The careful floor does what a primer must to be safe beside other programs: the line alone
    # (exclusive mode, flock, a lock of its own), the queue asked, all let go.
    floors = {}
    for source, label in (("floor.c", "floor"), ("careful_floor.c", "careful floor")):
        for kind, flags in (("static", ["-static"]), ("dynamic", [])):
            out = os.path.join(work, "%s-%s" % (label.replace(" ", "-"), kind))
            subprocess.run(["cc", "-O2", *flags, "-o", out, os.path.join(HERE, source)], check=True)
            floors["%s (%s C)" % (label, kind)] = shlex.quote(out)

    master, slave = os.openpty()
    line = os.ttyname(slave)
    threading.Thread(target=drain, args=(master,), daemon=True).start()
    env = dict(os.environ, PORTPRIME_COM1=line, PORTPRIME_COM2="")

    q = shlex.quote(line)
    if not os.path.exists(STATIC):
        subprocess.run(["cmake", "--preset", "static"], cwd=os.path.join(HERE, ".."), check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "static"], cwd=os.path.join(HERE, ".."), check=True,
                       stdout=subprocess.DEVNULL)
    commands = {
        PROGRAM: shlex.quote(os.path.join(BUILD, "bin", PROGRAM)),
        PROGRAM + " static": shlex.quote(STATIC),
        **floors,
        "stty + printf": "stty -F %s 9600 cs8 -parenb -cstopb raw clocal && printf '\\377' > %s" % (q, q),
    }
    # Debian's python3-serial lives with Debian's python3, which may not be this one.
    pythons = [p for p in (sys.executable, "/usr/bin/python3") if os.path.exists(p) and subprocess.run(
        [p, "-c", "import serial"], capture_output=True).returncode == 0]
    has_pyserial = bool(pythons)
    if has_pyserial:
        commands["pyserial"] = "%s -c %s" % (shlex.quote(pythons[0]), shlex.quote(
            "import serial; s = serial.Serial(%r, 9600); s.write(b'\\xff'); s.close()" % line))

    report = os.path.join(work, "hyperfine.json")
    argv = ["hyperfine", "--warmup", "20", "--min-runs", "300", "--export-json", report, "--style", "basic"]
    for name, command in commands.items():
        argv += ["-n", name, command]
    # One confined namespace for the whole run: no serial port or console within reach.
    if subprocess.run([CONFINE, "--check"], capture_output=True).returncode != 0:
        sys.exit("bench: cannot cover this machine's serial ports and consoles (tests/confine); not running")
    subprocess.run([CONFINE] + argv, env=env, check=True, stdin=subprocess.DEVNULL, start_new_session=True)

    with open(report) as f:
        means = {r["command"]: r["mean"] for r in json.load(f)["results"]}
    for build, kind, target, careful_target in ((PROGRAM, "dynamic", 1.3, 1.2), (PROGRAM + " static", "static", 1.2, 1.15)):
        mine = means[build]
        print("\n%s: %.3f ms per run, %d system calls" % (build, mine * 1000, syscalls(commands[build], env)))
        for label, goal in (("floor", target), ("careful floor", careful_target)):
            own_floor = "%s (%s C)" % (label, kind)
            paired = subprocess.run([CONFINE, sys.executable, __file__, "--paired", commands[build], commands[own_floor]],
                                    env=env, capture_output=True, text=True, check=True).stdout.strip()
            print("  vs %s: %.2fx its time, %sx in paired runs (target: within %.2fx)" % (
                own_floor, mine / means[own_floor], paired, goal))
        print("  vs stty + printf: %.2fx as fast (target: at least 2x)" % (means["stty + printf"] / mine))
        if has_pyserial:
            print("  vs pyserial:      %.2fx as fast (target: at least 15x)" % (means["pyserial"] / mine))
        else:
            print("  vs pyserial:      not installed (apt-get install python3-serial)")

    print("\nPeak memory (max RSS, KiB):")
    for name, command in commands.items():
        print("  %-17s %6d" % (name, peak_kib(command, env)))

    print("\nSystem calls per run: " + ", ".join("%s %d" % (name, syscalls(floors[name], env)) for name in floors))

    print("\nDOS programs (target: each within one 512-byte sector; floor %d bytes):" % FLOOR_COM)
    with open(os.path.join(BUILD, "programs.json")) as f:
        dos_names = [p["dos"] for p in json.load(f)]
    for name in dos_names + ["KEYCODES.COM"]:
        path = os.path.join(BUILD, "dos", name)
        if os.path.exists(path):
            size = os.path.getsize(path)
            print("  %-13s %5d bytes, %.1fx the floor" % (name, size, size / FLOOR_COM))
    shutil.rmtree(work, True)
    os.close(master)


if __name__ == "__main__":
    if PAIRED:  # inside the confinement
        print("%.3f" % paired_ratio(sys.argv[2], sys.argv[3], os.environ))
    else:
        main()
