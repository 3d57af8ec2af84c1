#!/usr/bin/env python3
"""What the release command refuses, before it writes anything.

TANDREL_SOURCE_DIR is the checkout, TANDREL_DEB a Debian package of the
version TANDREL_VERSION (the build's own). Making a whole release, installed by
the previous version's updater, is e2e_update.release_replaced.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TANDREL_SOURCE_DIR", "")
DEB = os.environ.get("TANDREL_DEB", "")
VERSION = os.environ.get("TANDREL_VERSION", "")
RELEASE = os.path.join(SOURCE, "tools", "release", "release.sh")


class ReleaseCommandTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-release-")
        self.key = os.path.join(self.folder, "k.key")
        subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(self.folder, "k.pub"), "-s", self.key],
                       check=True, capture_output=True)
        self.binary = os.path.join(self.folder, "tandrel-desktop")
        with open(self.binary, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(self.binary, 0o755)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_RefusesWhatCannotMakeAConsistentRelease(self):
        output = os.path.join(self.folder, "out")
        prebuilt = ["--binary", self.binary, "--deb", DEB]
        url = ["--base-url", "https://releases.example/v1"]
        other_version = VERSION + "1"  # 1.0.0 -> 1.0.01, never the package's
        cases = [
            ("not a version", [*url, *prebuilt, "1.2", self.key, output], "'1.2' is not a version like 1.2.3"),
            ("an executable without a package", [*url, "--binary", self.binary, VERSION, self.key, output],
             "--binary and --deb go together"),
            ("a package without an executable", [*url, "--deb", DEB, VERSION, self.key, output],
             "--binary and --deb go together"),
            ("no base URL for a prebuilt release", [*prebuilt, VERSION, self.key, output], "give --base-url"),
            ("a package of another version", [*url, *prebuilt, other_version, self.key, output],
             f"is not the package of tandrel-desktop {other_version}"),
            ("an unknown option", ["--sign-with", "x", VERSION, self.key, output], "release.sh [--base-url URL]"),
            ("too few arguments", [*url, *prebuilt, VERSION, self.key], "release.sh [--base-url URL]"),
        ]
        for label, arguments, message in cases:
            with self.subTest(label):
                result = subprocess.run([RELEASE, *arguments], capture_output=True, text=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(output), os.listdir(output) if os.path.exists(output) else None)

    def test_NeverReplacesAPublishedFile(self):
        output = os.path.join(self.folder, "out")
        os.makedirs(output)
        with open(os.path.join(output, "latest.json"), "w") as f:
            f.write("published")
        result = subprocess.run([RELEASE, "--base-url", "https://releases.example/v1", "--binary", self.binary,
                                 "--deb", DEB, VERSION, self.key, output], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("latest.json exists already", result.stderr)
        self.assertEqual(os.listdir(output), ["latest.json"])
        with open(os.path.join(output, "latest.json")) as f:
            self.assertEqual(f.read(), "published")


if __name__ == "__main__":
    unittest.main()
