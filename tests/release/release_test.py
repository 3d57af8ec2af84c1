#!/usr/bin/env python3
"""The release command: what it refuses before it writes anything, and the apt
repository it keeps from release to release.

TANDREL_SOURCE_DIR is the checkout, TANDREL_DEB a Debian package of the
version TANDREL_VERSION (the build's own, naming no apt repository),
TANDREL_BUILD_DIR the tree it was made from and TANDREL_DEB_EXECUTABLE its
program, from which the tests make packages that name one. Making a whole
release, installed by the previous version's updater, is
e2e_update.release_replaced; one installed and updated through apt is
package.UpdatedThroughApt.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("TANDREL_SOURCE_DIR", "")
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from release_fixtures import (RELEASE, TEST_REPOSITORY, make_archive_key, make_minisign_key,  # noqa: E402
                              make_package)

DEB = os.environ.get("TANDREL_DEB", "")
VERSION = os.environ.get("TANDREL_VERSION", "")
BUILD = os.environ.get("TANDREL_BUILD_DIR", "")
DEB_EXECUTABLE = os.environ.get("TANDREL_DEB_EXECUTABLE", "")
POOL = "apt/pool/main/t/tandrel-desktop"
SUITE = "apt/dists/stable"
INDEX = SUITE + "/main/binary-amd64"


def debian_version(version):
    return re.sub(r"^(\d+\.\d+\.\d+)-", r"\1~", version) + "-1"


def tree(folder):
    """Every file under folder, with the SHA-256 of its content."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return files


def stanzas(packages):
    return [dict(line.split(": ", 1) for line in stanza.splitlines() if not line.startswith(" "))
            for stanza in packages.strip().split("\n\n")]


class ReleaseCommandTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-release-")
        self.key = make_minisign_key(self.folder, "k")
        self.archive_key, self.keyring = make_archive_key(self.folder, "archive")
        self.binary = os.path.join(self.folder, "tandrel-desktop")
        with open(self.binary, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(self.binary, 0o755)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def package(self, version, keyring=None):
        folder = tempfile.mkdtemp(dir=self.folder)
        return make_package(BUILD, DEB_EXECUTABLE, debian_version(version), folder, keyring=keyring or self.keyring)

    def release(self, version, deb, archive_key=None, output=None):
        return subprocess.run([RELEASE, "--base-url", f"https://releases.example/v{version}", "--binary", self.binary,
                               "--deb", deb, version, self.key, archive_key or self.archive_key,
                               output or os.path.join(self.folder, "out")], capture_output=True, text=True)

    def good_signers(self, keyring, *files):
        """The keys of keyring that made a good signature on the files, as apt
        counts them: another key's signature beside them does not matter."""
        result = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, *files], capture_output=True, text=True)
        return {line.split()[2] for line in result.stdout.splitlines() if line.startswith("[GNUPG:] VALIDSIG ")}

    def fingerprint(self, keyring):
        listing = subprocess.run(["gpg", "--batch", "--no-options", "--homedir", self.folder, "--with-colons",
                                  "--show-keys", keyring], capture_output=True, text=True, check=True).stdout
        return re.search(r"^fpr:+([0-9A-F]+):", listing, re.M).group(1)

    def test_RefusesWhatCannotMakeAConsistentRelease(self):
        output = os.path.join(self.folder, "out")
        deb = self.package(VERSION)
        _, stranger_keyring = make_archive_key(self.folder, "stranger")
        prebuilt = ["--binary", self.binary, "--deb", deb]
        url = ["--base-url", "https://releases.example/v1"]
        keys = [self.key, self.archive_key]
        other_version = VERSION + "1"  # 1.0.0 -> 1.0.01, never the package's
        cases = [
            ("not a version", [*url, *prebuilt, "1.2", *keys, output], "'1.2' is not a version like 1.2.3"),
            ("an executable without a package", [*url, "--binary", self.binary, VERSION, *keys, output],
             "--binary and --deb go together"),
            ("a package without an executable", [*url, "--deb", deb, VERSION, *keys, output],
             "--binary and --deb go together"),
            ("no base URL for a prebuilt release", [*prebuilt, VERSION, *keys, output], "give --base-url"),
            ("a package of another version", [*url, *prebuilt, other_version, *keys, output],
             f"is not the package of tandrel-desktop {other_version}"),
            ("an unknown option", ["--sign-with", "x", VERSION, *keys, output], "release.sh [--base-url URL]"),
            ("too few arguments", [*url, *prebuilt, VERSION, *keys], "release.sh [--base-url URL]"),
            ("the minisign key as the archive key", [*url, *prebuilt, VERSION, self.key, self.key, output],
             "holds no OpenPGP secret key"),
            ("an archive key's public half", [*url, *prebuilt, VERSION, self.key, self.keyring, output],
             "holds no OpenPGP secret key"),
            ("a package naming no apt repository", [*url, "--binary", self.binary, "--deb", DEB, VERSION, *keys, output],
             "names no apt repository"),
            ("a package trusting another archive key",
             [*url, "--binary", self.binary, "--deb", self.package(VERSION, stranger_keyring), VERSION, *keys, output],
             "trusts other archive keys than those in"),
        ]
        for label, arguments, message in cases:
            with self.subTest(label):
                result = subprocess.run([RELEASE, *arguments], capture_output=True, text=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(output), os.listdir(output) if os.path.exists(output) else None)

    def test_NeverReplacesAPublishedFile(self):
        deb = self.package(VERSION)
        release = f"v{VERSION}"
        cases = [
            ("the release's manifest", f"{release}/latest.json", "latest.json exists already"),
            ("the package in the repository's pool", f"{POOL}/{os.path.basename(deb)}",
             f"{os.path.basename(deb)} exists already"),
        ]
        for label, published, message in cases:
            with self.subTest(label):
                output = os.path.join(self.folder, "out-" + label.replace(" ", "-"))
                os.makedirs(os.path.dirname(os.path.join(output, published)))
                with open(os.path.join(output, published), "w") as f:
                    f.write("published")
                result = self.release(VERSION, deb, output=output)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(tree(output), {published: hashlib.sha256(b"published").hexdigest()})

    def test_AddsEachReleaseToOneSignedRepository(self):
        output = os.path.join(self.folder, "out")
        _, stranger_keyring = make_archive_key(self.folder, "stranger")
        first = self.release(VERSION, self.package(VERSION))
        self.assertEqual(first.returncode, 0, first.stderr)
        before = tree(output)

        # The next release goes into the same folder, and every earlier file stays as it was.
        result = self.release("1.1.0", self.package("1.1.0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        after = tree(output)
        self.assertEqual({name: after.get(name) for name in before if not name.startswith(SUITE)},
                         {name: content for name, content in before.items() if not name.startswith(SUITE)})
        package = "tandrel-desktop_1.1.0-1_amd64.deb"
        release_files = ["tandrel-desktop-1.1.0-linux-x86_64.tar.gz", "tandrel-desktop-1.1.0-linux-x86_64.tar.gz.minisig",
                         package, "latest.json", "SHA256SUMS"]
        repository_files = [f"{POOL}/{package}", f"{SUITE}/InRelease", f"{SUITE}/Release", f"{SUITE}/Release.gpg",
                            f"{INDEX}/Packages", f"{INDEX}/Packages.gz", f"{INDEX}/Packages.xz"]
        self.assertEqual(result.stdout.splitlines(), [os.path.join(output, "v1.1.0", name) for name in release_files]
                         + [os.path.join(output, name) for name in repository_files])
        self.assertEqual(set(after) - set(before), {f"v1.1.0/{name}" for name in release_files} | {f"{POOL}/{package}"})
        self.assertIn(f"publish {output}/apt/ at {TEST_REPOSITORY} first", result.stderr)

        # The index lists both, each at its place in the pool with its sums.
        with open(os.path.join(output, INDEX, "Packages"), encoding="utf-8") as f:
            index = f.read()
        listed = {(s["Version"], s["Filename"], s["SHA256"]) for s in stanzas(index)}
        expected = set()
        for version in (debian_version(VERSION), "1.1.0-1"):
            filename = f"pool/main/t/tandrel-desktop/tandrel-desktop_{version}_amd64.deb"
            digest = subprocess.run(["sha256sum", os.path.join(output, "apt", filename)], capture_output=True,
                                    text=True, check=True).stdout.split()[0]
            expected.add((version, filename, digest))
        self.assertEqual(listed, expected)
        for name in ("Packages.gz", "Packages.xz"):
            unpack = ["gzip", "-dc"] if name.endswith(".gz") else ["xz", "-dc"]
            self.assertEqual(subprocess.run([*unpack, os.path.join(output, INDEX, name)], capture_output=True,
                                            check=True).stdout.decode(), index)

        # The Release file: what it is, under which licence, and the sums of the indexes.
        with open(os.path.join(output, SUITE, "Release"), encoding="utf-8") as f:
            release = f.read()
        for field in ("Origin: Tandrel", "Label: Tandrel Desktop", "Suite: stable", "Codename: stable",
                      "Architectures: amd64", "Components: main",
                      "Description: Tandrel Desktop; LicenseRef-Tandrel-proprietary, all rights reserved"):
            self.assertIn("\n" + field + "\n", "\n" + release)
        digest = subprocess.run(["sha256sum", os.path.join(output, INDEX, "Packages")], capture_output=True, text=True,
                                check=True).stdout.split()[0]
        self.assertRegex(release, rf"\n {digest} +{len(index.encode())} main/binary-amd64/Packages\n")

        # Signed by the archive key, and by no other.
        suite = os.path.join(output, SUITE)
        archive = {self.fingerprint(self.keyring)}
        self.assertEqual(self.good_signers(self.keyring, os.path.join(suite, "InRelease")), archive)
        self.assertEqual(self.good_signers(self.keyring, os.path.join(suite, "Release.gpg"), os.path.join(suite, "Release")),
                         archive)
        self.assertEqual(self.good_signers(stranger_keyring, os.path.join(suite, "InRelease")), set())
        with open(os.path.join(suite, "InRelease")) as f:
            self.assertIn(release, f.read())

    def test_SignsWithEveryKeyItIsGiven(self):
        # During a change of archive key the file holds both keys, and the package trusts both.
        new_key, new_keyring = make_archive_key(self.folder, "new")
        both_key, both_keyring = os.path.join(self.folder, "both.key"), os.path.join(self.folder, "both.gpg")
        for combined, parts in ((both_key, (self.archive_key, new_key)), (both_keyring, (self.keyring, new_keyring))):
            with open(combined, "wb") as out:
                for part in parts:
                    with open(part, "rb") as f:
                        out.write(f.read())
        result = self.release(VERSION, self.package(VERSION, both_keyring), archive_key=both_key)
        self.assertEqual(result.returncode, 0, result.stderr)
        in_release = os.path.join(self.folder, "out", SUITE, "InRelease")
        for keyring in (self.keyring, new_keyring):
            with self.subTest(keyring):
                self.assertEqual(self.good_signers(keyring, in_release), {self.fingerprint(keyring)})


if __name__ == "__main__":
    unittest.main()
