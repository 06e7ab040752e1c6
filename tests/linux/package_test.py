"""Install tree, man pages, the Debian package (lintian, its systemd unit, installed into a scratch root
and run), the DOS archive."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import harness

BUILD = harness.BUILD
WITH_DOS = os.environ.get("PORTPRIME_BUILD_DOS", "ON") == "ON"
DOS_FILES = ["share/portprime/dos/" + p["dos"] for p in harness.PROGRAMS] + ["share/portprime/dos/KEYCODES.COM"]
NATIVE = [*harness.MESSAGES, "portprime-keys"]  # the programs, the key viewer last
OPTIMISED = ("Release", "RelWithDebInfo", "MinSizeRel")  # the builds that take the distribution's hardening


def source_files(source):
    """The source's files, relative to it, as the DOS archive's source zip takes them
    (packaging/source_zip.py): git's list in a clone; in a release tarball every file but those of
    a build folder (build-*, a distribution's obj-*) and hidden ones."""
    script = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                          "packaging", "source_zip.py")
    listed = subprocess.run([sys.executable, script, "--list", source], capture_output=True, check=True,
                            text=True, timeout=60).stdout
    return [f for f in listed.splitlines() if f]


class PackageTest(harness.LineTestCase):
    def test_man_pages_render_without_warnings(self):
        man = os.path.join(BUILD, "man")
        links = {p + ".1" for p in list(harness.MESSAGES)[1:]}  # .so links to the first program's page
        for page in (name + ".1" for name in NATIVE):
            with self.subTest(page):
                path = os.path.join("man1", page)
                groff = subprocess.run(["groff", "-man", "-ww", "-z", path], cwd=man, capture_output=True,
                                       timeout=60)
                self.assertEqual((groff.returncode, groff.stderr.decode()), (0, ""))
                text = subprocess.run(["groff", "-man", "-Tutf8", path], cwd=man, capture_output=True,
                                      timeout=60).stdout.decode()
                self.assertIn("portprime " + os.environ.get("PORTPRIME_VERSION", ""), text)
                if shutil.which("mandoc") and page not in links:  # mandoc lints sources, not links
                    lint = subprocess.run(["mandoc", "-Tlint", path], cwd=man, capture_output=True, timeout=60)
                    self.assertEqual((lint.returncode, lint.stdout.decode()), (0, ""))

    def test_see_also_names_only_pages_that_are_shipped(self):
        # Of the project's own pages: a renamed or dropped program must not leave a dangling name.
        man1 = os.path.join(BUILD, "man", "man1")
        shipped = {name[:-2] for name in os.listdir(man1) if name.endswith(".1")}
        self.assertEqual(shipped, set(NATIVE))
        for page in sorted(shipped):
            with open(os.path.join(man1, page + ".1")) as f:
                text = f.read()
            see_also = text.split(".SH SEE ALSO", 1)[1].split("\n.SH", 1)[0]
            named = re.findall(r"^\.BR (\S+) \((\d)\)", see_also, re.M)
            self.assertTrue(named, page)
            for name, section in named:
                name = name.replace("\\-", "-")
                if name.startswith("portprime"):
                    with self.subTest(page=page, names=name):
                        self.assertEqual(section, "1")
                        self.assertIn(name, shipped)

    def test_texts_name_only_programs_of_the_table(self):
        # What looks like one of the programs' names, in any text the project ships or documents
        # itself with: a renamed or dropped program must not live on in an example, and the README,
        # written by hand, must tell of every program. The tests' own texts are free to forge names.
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        files = source_files(source)
        names = {p["name"] for p in harness.PROGRAMS} | {p["dos"].split(".")[0] for p in harness.PROGRAMS}
        for path in (f for f in files if f and not f.startswith("tests/")):
            with open(os.path.join(source, path), "rb") as f:
                text = f.read().decode("utf-8", "replace")
            for name in sorted(set(re.findall(r"\b(?:portprime|PORTPRM)\d+\b", text))):
                with self.subTest(path=path, name=name):
                    self.assertIn(name, names)
            for name in sorted(names) if path == "README.md" else ():
                with self.subTest(path=path, missing=name):
                    self.assertTrue(re.search(r"\b%s\b" % name, text), "the README tells nothing of it")

    def test_every_file_says_its_licence(self):
        # REUSE: each file's own SPDX lines, or .reuse/dep5 for those that can carry none.
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        if not os.path.exists(os.path.join(source, ".git")):
            self.skipTest("reuse lint goes by the repository's list of files, which a release tarball has not")
        self.assertTrue(shutil.which("reuse"), "reuse is not installed")
        result = subprocess.run(["reuse", "--root", source, "lint"], capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout.decode()[-4000:])

    def test_every_list_of_programs_names_them_all(self):
        # A list of the programs (`portprime1`, `portprime2`; their .exe, .COM, man pages; the port
        # variables) in a document or a shipped text must not go stale when the table grows a row.
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        kinds = {  # a name's pattern, with its number, and the table's numbers of that kind
            r"portprime(\d+)": {str(p["port"] + 1) for p in harness.PROGRAMS},
            r"portprime(\d+)\.exe": {str(p["port"] + 1) for p in harness.PROGRAMS},
            r"portprime(\d+)\(1\)": {str(p["port"] + 1) for p in harness.PROGRAMS},
            r"PORTPRM(\d+)\.COM": {str(p["port"] + 1) for p in harness.PROGRAMS},
            r"PORTPRIME_COM(\d+)": {str(n) for n in range(1, len(harness.PORT_VARIABLES) + 1)},
        }
        # The table's names carry the port's number (portprime2 primes COM2).
        self.assertTrue(all(p["name"].endswith(str(p["port"] + 1)) for p in harness.PROGRAMS))
        texts = [f for f in source_files(source) if f.endswith((".md", ".in"))]
        for path in texts:
            with open(os.path.join(source, path)) as f:
                text = f.read().replace("`", "").replace("\\", "")
            for kind, numbers in kinds.items():
                one = r"\b%s(?![\w.(])" % kind
                for run in re.finditer(r"%s(?:(?:,\s+and\s+|,\s+|\s+and\s+)%s)+" % (one, one), text):
                    listed = set(re.findall(one, run.group(0)))
                    with self.subTest(path=path, names=run.group(0)):
                        self.assertEqual(listed, numbers)

    def test_the_readme_port_table_has_a_row_for_each_program(self):
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        with open(os.path.join(source, "README.md")) as f:
            rows = re.findall(r"^\| COM(\d+) \(`(\S+)`\) \| `(\S+)` \| `(\S+)` \|$", f.read(), re.M)
        self.assertEqual(sorted(rows), sorted((str(p["port"] + 1), p["name"], p["variable"], "/dev/ttyS%d" % p["port"])
                                              for p in harness.PROGRAMS))

    def test_layout_names_every_folder(self):
        # The developer guide's layout is where a new platform or test folder is looked for.
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        with open(os.path.join(source, "docs", "DEVELOPING.md")) as f:
            guide = f.read()
        for top in ("platform", "tests"):
            for name in sorted(os.listdir(os.path.join(source, top))):
                if os.path.isdir(os.path.join(source, top, name)) and not name.startswith((".", "__")):
                    with self.subTest(folder=top + "/" + name):
                        self.assertIn("`%s/%s/`" % (top, name), guide)

    def test_install_tree(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                       timeout=120)
        for path in tuple("bin/" + n for n in NATIVE) + tuple("share/man/man1/%s.1" % n for n in NATIVE) + (
                     "share/doc/portprime/README.md", "share/doc/portprime/SAFETY.md",
                     "share/doc/portprime/examples/60-portprime.rules",
                     "lib/systemd/system/portprime@.service") + tuple(DOS_FILES if WITH_DOS else ()):
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        # The pages as they are, for a packager's tools to compress; what the Debian package alone
        # carries, and the DOS archive's own file, stay out.
        installed = {os.path.relpath(os.path.join(d, f), prefix) for d, _, fs in os.walk(prefix) for f in fs}
        for path in ("README.TXT", "share/doc/portprime/copyright", "share/doc/portprime/changelog.gz",
                     "share/lintian/overrides/portprime", *("share/man/man1/%s.1.gz" % n for n in NATIVE)):
            self.assertNotIn(path, installed)
        self.check_man_links(os.path.join(prefix, "share/man/man1"), ".1")

    def check_man_links(self, man1, suffix=".1.gz"):
        """The other programs' pages are symbolic links to the first one's, as Debian policy prefers."""
        for name in list(harness.MESSAGES)[1:]:
            self.assertEqual(os.readlink(os.path.join(man1, name + suffix)), harness.FIRST + suffix)

    def deb(self):
        debs = [p for p in harness.cpack("DEB", os.path.join(self.tmp, "deb")) if p.endswith(".deb")]
        self.assertEqual(len(debs), 1)
        return debs[0]

    def unpacked(self):
        root = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", self.deb(), root], check=True, timeout=60)
        return root

    def test_lintian_finds_nothing(self):
        self.assertTrue(shutil.which("lintian"), "lintian is not installed")
        deb = self.deb()
        # Every level, informational and pedantic hints included; the overrides left are each said why.
        result = subprocess.run(["lintian", "--fail-on", "error,warning,info,pedantic", "--pedantic", "-I", deb],
                                capture_output=True, timeout=300)
        tags = [line for line in result.stdout.decode().splitlines() if re.match(r"^[EWIPXC]: ", line)]
        if os.environ.get("PORTPRIME_BUILD_TYPE") not in OPTIMISED:  # a sanitizer's build, never shipped
            tags = [t for t in tags if not re.match(r"^I: portprime: hardening-", t)]
        self.assertEqual(tags, [], result.stdout.decode())
        root = self.unpacked()
        self.check_man_links(os.path.join(root, "usr/share/man/man1"))
        doc = os.path.join(root, "usr/share/doc/portprime")
        with gzip.open(os.path.join(doc, "changelog.gz")) as f:
            self.assertIn(b"portprime (" + os.environ.get("PORTPRIME_VERSION", "").encode(), f.read())
        with open(os.path.join(doc, "copyright")) as f:
            self.assertIn("License: Expat", f.read())

    def unit(self, root):
        """The template unit as systemd reads it: {section: {key: [values]}}."""
        with open(os.path.join(root, "usr/lib/systemd/system/portprime@.service")) as f:
            text = f.read()
        sections, current = {}, None
        for line in text.splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]"), {})
                continue
            key, value = line.split("=", 1)
            current.setdefault(key, []).append(value)
        return sections

    def test_systemd_unit_verifies(self):
        root = self.unpacked()
        units = os.path.join(root, "usr/lib/systemd/system")
        # An instance for the test's own pseudo-terminal, as systemd escapes its name.
        instance = subprocess.run(["systemd-escape", os.path.relpath(self.com1.path, "/dev")], capture_output=True,
                                  check=True, timeout=60).stdout.decode().strip()
        unit_file = os.path.join(units, "portprime@%s.service" % instance)
        os.symlink("portprime@.service", unit_file)
        result = subprocess.run(["systemd-analyze", "verify", "--man=no", "--recursive-errors=no", "--root=" + root,
                                 unit_file], capture_output=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        unit = self.unit(root)
        self.assertEqual(unit["Service"]["Type"], ["oneshot"])
        self.assertEqual(unit["Unit"]["BindsTo"], ["dev-%i.device"])
        self.assertEqual(unit["Unit"]["After"], ["dev-%i.device"])
        # Enabled, it belongs to its device: no boot waits for an absent one.
        self.assertEqual(unit["Install"]["WantedBy"], ["dev-%i.device"])
        # Hardened: systemd rates what the service could reach as SAFE (1.0 or less of 10).
        result = subprocess.run(["systemd-analyze", "security", "--offline=yes", "--root=" + root,
                                 "--threshold=10", unit_file], capture_output=True, text=True, timeout=120)
        exposure = re.search(r"Overall exposure level for \S+: ([0-9.]+)", result.stdout)
        self.assertIsNotNone(exposure, result.stdout + result.stderr)
        self.assertLessEqual(float(exposure.group(1)), 1.0, result.stdout)

    def test_systemd_unit_primes_its_device(self):
        # Its ExecStart line, with the environment it sets, for an instance
        # that names the test's own pty as systemd would escape it.
        root = self.unpacked()
        unit = self.unit(root)
        device = os.path.relpath(self.com1.path, "/dev")
        instance = subprocess.run(["systemd-escape", device], capture_output=True, check=True,
                                  timeout=60).stdout.decode().strip()
        unescaped = subprocess.run(["systemd-escape", "--unescape", instance], capture_output=True, check=True,
                                   timeout=60).stdout.decode().strip()
        self.assertEqual(unescaped, device)
        env = self.env()
        for line in unit["Service"]["Environment"]:
            for assignment in line.split():
                key, value = assignment.split("=", 1)
                env[key] = value.replace("%I", unescaped).replace("%i", instance)
        self.assertEqual(env[harness.port_variable(0)], self.com1.path)
        argv = unit["Service"]["ExecStart"][0].split()
        self.assertEqual(argv[0], "/usr/bin/" + harness.FIRST, "the packaged program, by its full path")
        argv = harness.command(os.path.join(root, argv[0].lstrip("/"))) + argv[1:]
        out = os.path.join(self.tmp, "out")
        with open(out, "wb") as f:
            result = harness.run(argv, env, stdout=f)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.com1.received(), b"\xff")
        self.assertEqual(self.com2.received(), b"")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), harness.MESSAGES[harness.FIRST], "the journal gets the message alone")

    def test_udev_rule_example(self):
        rules = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "udev",
                             "60-portprime.rules")
        with open(rules) as f:
            rule = [line for line in f if line.strip() and not line.startswith("#")]
        self.assertEqual(len(rule), 1)
        self.assertIn('ENV{SYSTEMD_WANTS}+="portprime@%k.service"', rule[0])
        for match in re.finditer(r'(\w+(?:\{\w+\})?)(==|!=|\+=|=)"([^"]*)"', rule[0]):
            self.assertIn(match.group(1).split("{")[0], ("ACTION", "SUBSYSTEM", "ATTRS", "TAG", "ENV"), match.group(0))
        udevadm = shutil.which("udevadm")
        verify = udevadm and subprocess.run([udevadm, "verify", "--help"], capture_output=True, timeout=60)
        if not verify or verify.returncode != 0:
            self.skipTest("no udevadm verify here (it came with systemd 253)")
        result = subprocess.run(["udevadm", "verify", rules], capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def test_debian_package_installs_and_primes(self):
        debs = [self.deb()]
        info = subprocess.run(["dpkg-deb", "-f", debs[0], "Package", "Architecture", "Depends"],
                              capture_output=True, check=True, timeout=60).stdout.decode()
        self.assertIn("Package: portprime", info)
        # The programs' own architecture, whatever machine built them.
        arch = harness.DEBIAN_ARCH[harness.elf_arch(harness.program(harness.FIRST))]
        self.assertIn("Architecture: %s\n" % arch, info)
        self.assertIn("libtinfo", info)
        self.assertNotIn("libstdc++", info, "the programs need only the C library at run time")
        root = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True, timeout=60)
        out = os.path.join(self.tmp, "out")
        with open(out, "wb") as f:
            result = harness.run(harness.command(os.path.join(root, "usr/bin/" + harness.FIRST)), self.env(),
                                 stdout=f)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.com1.received(), b"\xff")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), harness.MESSAGES[harness.FIRST])

    @unittest.skipUnless(WITH_DOS, "the DOS programs are not built here")
    def test_dos_archive_is_a_freedos_package(self):
        zips = [p for p in harness.cpack("ZIP", os.path.join(self.tmp, "zip")) if p.endswith(".zip")]
        self.assertEqual([os.path.basename(z) for z in zips], ["portprim.zip"], "the package's name, 8 at most")
        programs = sorted(["KEYCODES.COM"] + [p["dos"] for p in harness.PROGRAMS])
        with zipfile.ZipFile(zips[0]) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            self.assertEqual(names, sorted(["APPINFO/PORTPRIM.LSM", "DOC/PORTPRIM/README.TXT",
                                            "DOC/PORTPRIM/LICENSE.TXT", "SOURCE/PORTPRIM/SOURCES.ZIP"]
                                           + ["BIN/" + p for p in programs]))
            for name in names:
                for part in name.split("/"):
                    self.assertRegex(part, r"^[A-Z0-9_]{1,8}(\.[A-Z0-9]{1,3})?$", "an 8.3 name: " + name)
            texts = {n: z.read(n) for n in names if n.endswith((".TXT", ".LSM"))}
            sources = zipfile.ZipFile(io.BytesIO(z.read("SOURCE/PORTPRIM/SOURCES.ZIP"))).namelist()
        for name, text in texts.items():
            self.assertNotIn(b"\n", re.sub(rb"\r\n", b"", text), "CR LF line ends only: " + name)
        lsm = texts["APPINFO/PORTPRIM.LSM"].decode("ascii").splitlines()
        self.assertEqual((lsm[0], lsm[-1]), ("Begin3", "End"))
        fields = dict(line.split(":", 1) for line in lsm[1:-1])
        self.assertEqual(sorted(fields), sorted(["Title", "Version", "Entered-date", "Description", "Summary",
                                                 "Keywords", "Author", "Maintained-by", "Platforms",
                                                 "Copying-policy"]), "no Primary-site while there is none")
        self.assertEqual(fields["Version"].strip(), os.environ.get("PORTPRIME_VERSION", ""))
        self.assertRegex(fields["Entered-date"].strip(), r"^\d{4}-\d\d-\d\d$")
        self.assertEqual(fields["Copying-policy"].strip(), "MIT")
        self.assertIn(b"Permission is hereby granted", texts["DOC/PORTPRIM/LICENSE.TXT"])
        readme = texts["DOC/PORTPRIM/README.TXT"]
        self.assertIn(b"8088", readme)
        self.assertIn(b"AUTOEXEC.BAT", readme)
        for p in harness.PROGRAMS:  # each program of the table, by its name and its port
            self.assertIn(("%s  primes COM%d" % (p["dos"], p["port"] + 1)).encode(), readme)
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.assertEqual(sorted(sources), sorted("portprime/" + f for f in source_files(source)
                                                 if os.path.isfile(os.path.join(source, f))))


if __name__ == "__main__":
    harness.main(needs=("cpack", "dpkg-deb", "lintian", "groff", "gzip"))
