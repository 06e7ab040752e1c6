"""The remote ports (rfc2217:// and socket:// in a port variable): against ser2net, against a table of
hostile servers, and with bad URLs. Everything in a network namespace of the test's own."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
import remote_cases  # noqa: E402


class RemoteTestCase(harness.LineTestCase):
    def setUp(self):
        super().setUp()
        self.net = remote_cases.NetNamespace(self)
        self.addCleanup(self.net.close)

    def prime(self, url, setup=""):
        """Starts the first program on COM1 = url, verbose, in the namespace; setup is shell run
        first in the program's own mount namespace."""
        env = self.env(com1=url, PORTPRIME_VERBOSE="1")
        argv = harness.run_program(harness.FIRST)
        if setup:
            argv = harness.prepared(setup, argv)
        return subprocess.Popen(self.net.enter(harness.confined(argv)), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)

    def run_url(self, url, setup=""):
        """(status, verbose line, seconds) of a run on url."""
        started = time.monotonic()
        proc = self.prime(url, setup)
        _, err = proc.communicate(timeout=harness.BOUND)
        return proc.returncode, err.decode(), time.monotonic() - started


class HostileServerTest(RemoteTestCase):
    def test_every_server_behaviour(self):
        remote_cases.every_server_behaviour(self, self.run_url, self.lines)

    def test_a_busy_server_read_to_its_end_when_the_settings_cannot_go(self):
        # A busy Telnet server that negotiates first and says why only after, once the client's
        # offers have gone: the settings (the second send), held back 0.1 s by strace, meet the
        # connection reset, and what came before it is read.
        harness.not_under_emulator(self, "strace would trace the emulator")
        self.assertTrue(shutil.which("strace"), "strace is not installed")
        server = self.net.server(self, "telnet-busy", "127.0.0.1", os.path.join(self.tmp, "sent"))
        url = "rfc2217://127.0.0.1:%d" % server.port
        env = self.env(com1=url, PORTPRIME_VERBOSE="1", ASAN_OPTIONS="detect_leaks=0")  # no leak check under ptrace
        # send where the C library makes it a call of its own (i386's socketcall), else sendto.
        argv = ["strace", "-o", os.path.join(self.tmp, "strace"), "-e", "trace=?send,sendto",
                "-e", "inject=?send,sendto:delay_enter=100000:when=2", harness.program(harness.FIRST)]
        result = subprocess.run(self.net.enter(harness.confined(argv)), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=harness.BOUND)
        remote_cases.finish(server)
        with open(os.path.join(self.tmp, "strace")) as f:
            self.assertRegex(f.read(), r"= -1 E(CONNRESET|PIPE) .*\(DELAYED\)", "the settings went before the reset")
        self.assertEqual(result.stderr.decode(), "%s: COM1 %s: %s\n" % (harness.FIRST, url, remote_cases.BUSY))

    def test_addresses_by_ipv6_and_by_the_hosts_file(self):
        # IPv6 literals in brackets; a name from the hosts file, the machine's own bound over in the
        # program's mount namespace; no name server is asked (none could answer here).
        hosts = os.path.join(self.tmp, "hosts")
        with open(hosts, "w") as f:
            f.write("# the test's own\n10.0.0.9 elsewhere\n127.0.0.1\tportprime-test.example  Primer # both\n")
        bind = "mount --bind %s /etc/hosts" % hosts
        for url, listen, setup, device in [
                ("rfc2217://[::1]:{port}", "::1", "", ""),
                ("RFC2217://127.0.0.1:{port}", "127.0.0.1", "", ""),  # a scheme, as in any URL, in any case
                ("rfc2217://portprime-test.example:{port}", "127.0.0.1", bind, " -> 127.0.0.1:{port}"),
                ("rfc2217://PRIMER:{port}", "127.0.0.1", bind, " -> 127.0.0.1:{port}")]:
            with self.subTest(url):
                out = os.path.join(self.tmp, "sent")
                server = self.net.server(self, "good", listen, out)
                url, device = url.format(port=server.port), device.format(port=server.port)
                status, told, _ = self.run_url(url, setup)
                remote_cases.finish(server)
                self.assertEqual(told, "%s: COM1 %s%s: %s\n" % (harness.FIRST, url, device, remote_cases.PRIMED))
                self.assertEqual(remote_cases.sent_to(out),
                                 remote_cases.OFFERS + remote_cases.SETTINGS + b"\xff\xff" + remote_cases.QUERY)
        status, told, _ = self.run_url("socket://not-in-hosts.example:7000", bind)
        self.assertTrue(told.endswith(": left alone: not-in-hosts.example is not an address, nor a name in the "
                                      "hosts file\n"), told)


class BadUrlTest(RemoteTestCase):
    def test_bad_urls_name_no_port(self):
        # Nothing listens, and a run that took any of these for a path would find the pty
        # behind it: a directory of links named as the URLs would be, in the program's cwd.
        cwd = os.path.join(self.tmp, "cwd")
        for url, why in remote_cases.BAD_URLS + [
                ("rfc2217://192.0.2.1:7001", "cannot connect to 192.0.2.1:7001: Network is unreachable"),
        ]:
            with self.subTest(url):
                link = os.path.join(cwd, url)
                os.makedirs(os.path.dirname(link), exist_ok=True)
                if not os.path.lexists(link) and len(os.path.basename(link)) < 256:
                    os.symlink(self.com1.path, link)
                status, told, _ = self.run_url(url, "cd %s" % cwd)
                self.assertEqual(status, 0)
                remote_cases.check_refused(self, told, url, why)
                self.assertEqual(self.com1.received(wait=0), b"")
                self.assertEqual(self.com1.attrs(), self.com1.initial)


class Ser2netTest(RemoteTestCase):
    def setUp(self):
        super().setUp()
        if not shutil.which("ser2net"):
            harness.uncovered(self, "remote ports", "ser2net is not installed")
        remote_cases.away_from_9600(self.com1)
        config = remote_cases.ser2net_config(os.path.join(self.tmp, "ser2net.yaml"), self.com1.path)
        self.ser2net = self.net.ser2net(self, config, (7001, 7002))

    def test_telnet_and_raw_ports(self):
        for url, told in [("rfc2217://127.0.0.1:7001", remote_cases.PRIMED),
                          ("socket://127.0.0.1:7002", remote_cases.RAW_PRIMED)]:
            with self.subTest(url):
                started = time.monotonic()
                proc = self.prime(url)
                got, attrs = remote_cases.watch_line(self.com1, proc)
                elapsed = time.monotonic() - started
                self.assertEqual(proc.returncode, 0)
                with proc.stderr:
                    self.assertEqual(proc.stderr.read().decode(), "%s: COM1 %s: %s\n" % (harness.FIRST, url, told))
                self.assertEqual(got, b"\xff", "one 0xFF on the line")
                self.assertLess(elapsed, remote_cases.HELD)
                if url.startswith("rfc2217"):
                    self.assertTrue(remote_cases.is_9600_8n1(attrs), "the byte came at 9600 8N1: %s" % attrs)

    def test_a_busy_port_is_in_use(self):
        # ser2net takes one client a port: a second is told so and closed on.
        for port, url in [(7001, "rfc2217://127.0.0.1:7001"), (7002, "socket://127.0.0.1:7002")]:
            with self.subTest(url):
                holder = self.net.client(port)
                self.addCleanup(remote_cases.end, holder)
                self.com1.received(wait=0.1)
                status, told, elapsed = self.run_url(url)
                remote_cases.end(holder)
                self.assertEqual(status, 0)
                self.assertEqual(told, "%s: COM1 %s: %s\n" % (harness.FIRST, url, remote_cases.BUSY))
                self.assertLess(elapsed, remote_cases.HELD)
                self.assertEqual(self.com1.received(wait=0.1), b"", "nothing sent")


class NoNameServerTest(unittest.TestCase):
    def test_no_resolver_is_linked(self):
        # Names come from the hosts file alone: neither build links the C library's resolver, whose
        # NSS a static program would load behind the user's back, and the static one stays static.
        for kind, folder in (("dynamic", harness.BIN), ("static", os.environ.get("PORTPRIME_STATIC_BIN", ""))):
            program = os.path.join(folder, harness.FIRST)
            with self.subTest(kind):
                if not folder or not os.path.exists(program):
                    self.skipTest("no %s build here (--preset static)" % kind)
                symbols = subprocess.run(["nm", "-D" if kind == "dynamic" else "-a", program], capture_output=True,
                                         text=True, timeout=60).stdout
                self.assertEqual([r for r in ("getaddrinfo", "gethostbyname", "__nss_") if r in symbols], [])
                self.assertIn("inet_pton", symbols, "not the program that connects")
                if kind == "static":
                    headers = subprocess.run(["readelf", "-lW", program], capture_output=True, text=True,
                                             timeout=60, check=True).stdout
                    self.assertNotIn("INTERP", headers, "the static build needs a loader")


if __name__ == "__main__":
    harness.main(needs=("ser2net",))
