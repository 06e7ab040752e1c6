"""Two builds of the same commit, made differently, give the same artefacts bit for bit.

Each build is a clone of the checkout's commit, configured, built and
packaged on its own: in folders of different names and depths, under another
umask, time zone and locale, with another -j. SOURCE_DATE_EPOCH is left unset,
so that both take the commit's date. Compared: the .deb, the Linux programs
as built and as shipped, the .COM files, and the DOS and Windows zips. On a
difference diffoscope, where it is installed, says where it lies.
"""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import filecmp
import glob
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

import harness

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Two builders: (folder under the test's, umask, TZ, locale, jobs).
BUILDERS = (("a", 0o022, "UTC", "C", "1"),
            ("a much/longer/path to the build", 0o002, "Pacific/Kiritimati", "C.UTF-8", str(os.cpu_count() or 2)))
PRESETS = (("linux", ["-DBUILD_TESTING=OFF", "-DPORTPRIME_LAB=OFF"], "packages/*"),
           ("windows", ["-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake", "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF"], "packages/*.zip"))


def build(where, umask, tz, locale, jobs, kind, options):
    """Clones the commit into where, builds kind there; gives the build folder."""
    src = os.path.join(where, "src")
    if not os.path.isdir(src):
        subprocess.run(["git", "clone", "-q", "--no-hardlinks", SOURCE, src], check=True, timeout=120,
                       capture_output=True)
        subprocess.run(["git", "-C", src, "checkout", "-q", head()], check=True, timeout=60)
    out = os.path.join(src, "build-" + kind)
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env.update(TZ=tz, LC_ALL=locale, LANG=locale)

    def step(*argv):
        result = subprocess.run(argv, cwd=src, env=env, capture_output=True, timeout=900,
                                preexec_fn=lambda: os.umask(umask))
        if result.returncode != 0:
            raise AssertionError("%s failed:\n%s" % (" ".join(argv), (result.stdout + result.stderr).decode()[-3000:]))

    step("cmake", "-S", ".", "-B", out, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", *options)
    step("cmake", "--build", out, "-j", jobs)
    step("cpack", "--config", os.path.join(out, "CPackConfig.cmake"), "-B", os.path.join(out, "packages"))
    return out


def head():
    return subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], check=True, capture_output=True,
                          text=True, timeout=60).stdout.strip()


def artefacts(out, packages):
    """The artefacts of a build folder, by their path in it."""
    files = [p for p in glob.glob(os.path.join(out, packages)) if os.path.isfile(p)]
    files += glob.glob(os.path.join(out, "bin", "*")) + glob.glob(os.path.join(out, "dos", "*.COM"))
    return {os.path.relpath(p, out): p for p in files}


class ReproducibleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if subprocess.run(["git", "-C", SOURCE, "rev-parse"], capture_output=True, timeout=60).returncode != 0:
            raise unittest.SkipTest("not a git checkout: nothing to clone")
        cls.tmp = tempfile.mkdtemp(prefix="portprime-repro-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def compare(self, kind, options, packages):
        outs = [build(os.path.join(self.tmp, folder), umask, tz, locale, jobs, kind, options)
                for folder, umask, tz, locale, jobs in BUILDERS]
        first, second = (artefacts(out, packages) for out in outs)
        self.assertEqual(sorted(first), sorted(second), "the same artefacts")
        self.assertTrue(first, "nothing was built")
        print("%s: %d artefacts compared: %s" % (kind, len(first), " ".join(sorted(first))))
        differ = [name for name in sorted(first) if not filecmp.cmp(first[name], second[name], shallow=False)]
        self.assertEqual(differ, [], "\n".join(self.cause(first[n], second[n]) for n in differ))
        return first

    def cause(self, a, b):
        if not shutil.which("diffoscope"):
            return "%s and %s differ (diffoscope is not installed to say where)" % (a, b)
        result = subprocess.run(["diffoscope", "--no-progress", "--text", "-", a, b], capture_output=True,
                                timeout=600)
        return result.stdout.decode(errors="replace")[:6000]

    def test_linux_build(self):
        built = self.compare("linux", *PRESETS[0][1:])
        deb = [p for n, p in built.items() if n.endswith(".deb")]
        self.assertEqual(len(deb), 1)
        # Every file in the package carries the commit's date, whoever built it when.
        epoch = int(subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True,
                                   text=True, check=True, timeout=60).stdout)
        zips = [p for n, p in built.items() if n.endswith(".zip")]
        for z in zips:
            with zipfile.ZipFile(z) as archive:
                for info in archive.infolist():
                    self.assertEqual(info.extra, b"", "no owner or local time in " + info.filename)
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb[0]], capture_output=True, check=True,
                              timeout=60).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            for member in tar.getmembers():
                self.assertEqual(member.mtime, epoch, member.name)
                self.assertEqual((member.uid, member.gid), (0, 0), member.name)

    def test_windows_build(self):
        if not shutil.which("x86_64-w64-mingw32-g++"):
            harness.skip_suite("mingw-w64 is not installed")
        self.compare("windows", *PRESETS[1][1:])


if __name__ == "__main__":
    harness.main(needs=("git", "cmake", "cpack", "dpkg-deb"))
