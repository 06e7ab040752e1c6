"""Install tree, man pages, the Debian package (installed into a scratch root and run), the DOS archive."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import harness

BUILD = os.environ.get("PORTPRIME_BUILD", "build")
WITH_DOS = os.environ.get("PORTPRIME_BUILD_DOS", "ON") == "ON"
DOS_FILES = ["share/portprime/dos/PORTPRM1.COM", "share/portprime/dos/PORTPRM2.COM",
             "share/portprime/dos/KEYCODES.COM"]


def cpack(generator, where):
    subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", generator, "-B", where],
                   check=True, capture_output=True, timeout=300)
    return [os.path.join(where, f) for f in os.listdir(where) if os.path.isfile(os.path.join(where, f))]


class PackageTest(harness.LineTestCase):
    def test_man_pages_render_without_warnings(self):
        man = os.path.join(BUILD, "man")
        for page in ("portprime1.1", "portprime2.1", "keycodes.1"):
            with self.subTest(page):
                path = os.path.join("man1", page)
                groff = subprocess.run(["groff", "-man", "-ww", "-z", path], cwd=man, capture_output=True,
                                       timeout=60)
                self.assertEqual((groff.returncode, groff.stderr.decode()), (0, ""))
                text = subprocess.run(["groff", "-man", "-Tutf8", path], cwd=man, capture_output=True,
                                      timeout=60).stdout.decode()
                self.assertIn("portprime " + os.environ.get("PORTPRIME_VERSION", ""), text)
                if shutil.which("mandoc") and page != "portprime2.1":  # mandoc lints sources, not links
                    lint = subprocess.run(["mandoc", "-Tlint", path], cwd=man, capture_output=True, timeout=60)
                    self.assertEqual((lint.returncode, lint.stdout.decode()), (0, ""))

    def test_install_tree(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                       timeout=120)
        for path in ("bin/portprime1", "bin/portprime2", "bin/keycodes", "share/man/man1/portprime1.1",
                     "share/man/man1/portprime2.1", "share/man/man1/keycodes.1", "share/doc/portprime/README.md",
                     ) + tuple(DOS_FILES if WITH_DOS else ()):
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        self.assertFalse(os.path.exists(os.path.join(prefix, "README.TXT")), "the DOS archive's own file")

    def test_debian_package_installs_and_primes(self):
        debs = [p for p in cpack("DEB", os.path.join(self.tmp, "deb")) if p.endswith(".deb")]
        self.assertEqual(len(debs), 1)
        info = subprocess.run(["dpkg-deb", "-f", debs[0], "Package", "Depends"], capture_output=True,
                              check=True, timeout=60).stdout.decode()
        self.assertIn("Package: portprime", info)
        self.assertIn("libtinfo", info)
        root = os.path.join(self.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True, timeout=60)
        out = os.path.join(self.tmp, "out")
        with open(out, "wb") as f:
            result = harness.run([os.path.join(root, "usr/bin/portprime1")], self.env(), stdout=f)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.com1.received(), b"\xff")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), harness.MESSAGES["portprime1"])

    @unittest.skipUnless(WITH_DOS, "the DOS programs are not built here")
    def test_dos_archive(self):
        zips = [p for p in cpack("ZIP", os.path.join(self.tmp, "zip")) if p.endswith(".zip")]
        self.assertEqual(len(zips), 1)
        with zipfile.ZipFile(zips[0]) as z:
            names = sorted(z.namelist())
            self.assertEqual(names, ["KEYCODES.COM", "PORTPRM1.COM", "PORTPRM2.COM", "README.TXT"])
            for name in names:
                self.assertRegex(name, r"^[A-Z0-9_]{1,8}\.[A-Z0-9]{1,3}$", "an 8.3 name")
            readme = z.read("README.TXT")
        self.assertNotIn(b"\n", re.sub(rb"\r\n", b"", readme), "CR LF line ends only")
        self.assertIn(b"386", readme)
        self.assertIn(b"AUTOEXEC.BAT", readme)


if __name__ == "__main__":
    harness.main()
