"""The source built as a distribution builds it: a debian/ folder of a packager's own (dh and its cmake
buildsystem), dpkg-buildpackage as a non-root user, with the tests and with nocheck, then lintian."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from package_test import source_files

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VERSION = os.environ.get("PORTPRIME_VERSION", "1.0.0")
NOBODY = 65534  # the build's user: nobody, who owns nothing of this machine's

# What a packager writes, and what the project never ships: the folder is made here, in a copy.
DEBIAN = {
    "control": """Source: portprime
Section: utils
Priority: optional
Maintainer: A Packager <packager@packages.invalid>
Build-Depends: debhelper-compat (= 13), cmake, pkgconf, libncurses-dev, python3, libgtest-dev <!nocheck>
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: portprime
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}, libtinfo6
Description: prime a PC serial port: 9600 8N1, then one 0xFF
 Some serial devices must be woken or primed before anything talks to them;
 these programs set a port to 9600 8N1 and send the single byte 0xFF.
""",
    # The suites that need no emulator, display or second user: those labelled unit.
    "rules": """#!/usr/bin/make -f
%:
\tdh $@ --buildsystem=cmake

override_dh_auto_test:
\tdh_auto_test -- ARGS+="-L unit"
""",
    "changelog": """portprime (%s-1) unstable; urgency=medium

  * Packaged from the release tarball.

 -- A Packager <packager@packages.invalid>  Fri, 01 Jan 2027 00:00:00 +0000
""" % VERSION,
    "source/format": "3.0 (quilt)\n",
}
# What a packager takes from upstream as it is: the copyright in Debian's format, and the
# override for the unit, which belongs to its device rather than to a boot target.
FROM_UPSTREAM = {"copyright": "packaging/copyright", "portprime.lintian-overrides": "packaging/lintian/portprime"}
# Of the packager's own changelog, a first upload's, not upstream's.
PACKAGERS_OWN = ("initial-upload-closes-no-bugs",)


class DebianWayTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the build is run as another user, which only root can do")
        self.work = tempfile.mkdtemp(prefix="portprime-debian-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o755)

    def release_tree(self):
        """The source as its release tarball has it, with the packager's debian/ added, owned by nobody."""
        tree = os.path.join(self.work, "portprime-" + VERSION)
        for path in source_files(SOURCE):
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, path), os.path.join(tree, path), follow_symlinks=False)
        for name, text in DEBIAN.items():
            os.makedirs(os.path.dirname(os.path.join(tree, "debian", name)), exist_ok=True)
            with open(os.path.join(tree, "debian", name), "w") as f:
                f.write(text)
        for name, path in FROM_UPSTREAM.items():
            shutil.copy(os.path.join(tree, path), os.path.join(tree, "debian", name))
        os.chmod(os.path.join(tree, "debian", "rules"), 0o755)
        subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), self.work], check=True)
        return tree

    def build(self, tree, options):
        """dpkg-buildpackage as nobody, in a chroot as a build daemon's is: this machine's root bound
        afresh, in a mount namespace of the build's own, where the kernel makes no user namespace."""
        env = dict(os.environ, HOME=self.work, DEB_BUILD_OPTIONS=options)
        for name in ("PORTPRIME_REQUIRE_ALL", "PYTHONDONTWRITEBYTECODE", "PYTHONPATH"):
            env.pop(name, None)  # the packager's environment, not the suite's
        root = tempfile.mkdtemp(prefix="chroot-", dir=self.work)
        script = ('mount --rbind / "$1" && exec chroot "$1" setpriv --reuid %d --regid %d --clear-groups '
                  'sh -c \'cd "$0" && exec dpkg-buildpackage -us -uc -b\' "$2"' % (NOBODY, NOBODY))
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "build",
                               root, tree], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=1200)

    def test_builds_and_is_lintian_clean(self):
        for options in ("nocheck parallel=%d" % os.cpu_count(), "parallel=%d" % os.cpu_count()):
            with self.subTest(options):
                tree = self.release_tree()
                before = sorted(source_files(tree))
                result = self.build(tree, options)
                log = result.stdout.decode() + result.stderr.decode()
                self.assertEqual(result.returncode, 0, log[-8000:])
                if "nocheck" not in options:  # the packager's selection ran: the confined test skipped
                    self.assertRegex(log, r"100% tests passed, 0 tests failed out of [1-9]")
                    self.assertIn("confine: no private mount namespace can be made here", log)
                debs = glob.glob(os.path.join(self.work, "portprime_*.deb"))
                self.assertEqual(len(debs), 1)
                lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--suppress-tags",
                                       ",".join(PACKAGERS_OWN), debs[0]], capture_output=True, timeout=300)
                self.assertEqual(lint.returncode, 0, lint.stdout.decode())
                contents = subprocess.run(["dpkg-deb", "-c", debs[0]], capture_output=True, check=True,
                                          text=True).stdout
                for shipped in ("./usr/bin/" + harness.FIRST, "./usr/share/man/man1/%s.1.gz" % harness.FIRST,
                                "./lib/systemd/system/portprime@.service", "./usr/share/doc/portprime/copyright"):
                    self.assertIn(shipped, contents)
                # Debian's changelog alone: upstream's own is the cpack package's.
                self.assertNotIn("./usr/share/doc/portprime/changelog.gz", contents)
                # The source as it was: nothing the build or its tests wrote, which dpkg-source -b refuses.
                subprocess.run(["setpriv", "--reuid", str(NOBODY), "--regid", str(NOBODY), "--clear-groups",
                                "dh_clean"], cwd=tree, check=True, capture_output=True, timeout=120)
                self.assertEqual(sorted(source_files(tree)), before)
                shutil.rmtree(tree)
                for deb in glob.glob(os.path.join(self.work, "portprime*")):
                    os.remove(deb)


if __name__ == "__main__":
    harness.main(needs=("dpkg-buildpackage", "dh", "lintian", "setpriv"))
