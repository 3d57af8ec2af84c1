#!/usr/bin/env python3
"""The package installed from one release and updated through apt from the
repository the release command keeps.

The release command makes TANDREL_VERSION (the build's, older than 1.1.0) with
the repository, apt installs its package, the command adds 1.1.0 to the same
output folder, and apt moves the installed package to 1.1.0 from the
repository, served at https://apt.tandrel.test; first a re-signed, a changed and
an unsigned copy of that repository must each be refused. Then the package is
removed and purged. The packages are made here, with throwaway keys, from the
build's tree (TANDREL_BUILD_DIR): TANDREL_DEB_EXECUTABLE is the build's
program, TANDREL_NEXT_EXECUTABLE one built as 1.1.0 whose update endpoint is
https://127.0.0.1:9/latest.json. Run it as root through in_throwaway_system.sh
and tests/support/in_service_namespace.sh with apt.tandrel.test among the names.
"""

import gzip
import json
import lzma
import os
import shutil
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import app_e2e as e2e  # noqa: E402
from app_e2e import private_environment, visible_windows, wait_for  # noqa: E402
from release_fixtures import (RELEASE, TEST_REPOSITORY, make_archive_key, make_minisign_key, make_package,  # noqa: E402
                              sign_release)

BUILD = os.environ.get("TANDREL_BUILD_DIR", "")
VERSION = os.environ.get("TANDREL_VERSION", "")
FIRST_EXECUTABLE = os.environ.get("TANDREL_DEB_EXECUTABLE", "")
NEXT_EXECUTABLE = os.environ.get("TANDREL_NEXT_EXECUTABLE", "")
USR_CHANGES = os.environ.get("TANDREL_TEST_USR_CHANGES", "")
HTTPS_SERVER = os.path.join(SOURCE, "tests", "support", "https_server.py")

PACKAGE = "tandrel-desktop"
NEXT = "1.1.0"
KEYRING = "/etc/apt/keyrings/tandrel-desktop-archive-keyring.gpg"
APT_SOURCE = "/etc/apt/sources.list.d/tandrel-desktop.sources"
INDEX = "dists/stable/main/binary-amd64"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def installed_version():
    result = run("dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE)
    status, _, version = result.stdout.rpartition(" ")
    return version if status == "install ok installed" else None


def write_packages(repository, change):
    """Changes the index (every compressed copy of it alike) and leaves the
    Release file and its signatures as they were."""
    path = os.path.join(repository, INDEX, "Packages")
    with open(path, encoding="utf-8") as f:
        text = change(f.read())
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    with gzip.open(path + ".gz", "wt", encoding="utf-8") as f:
        f.write(text)
    with lzma.open(path + ".xz", "wt", encoding="utf-8") as f:
        f.write(text)


class AptRepositoryTest(e2e.AppFixture):
    def setUp(self):
        super().setUp()
        if not USR_CHANGES or "TANDREL_TEST_CERT" not in os.environ:
            self.skipTest("run through in_throwaway_system.sh and in_service_namespace.sh")
        if run("dpkg", "--compare-versions", VERSION, "lt", NEXT).returncode != 0:
            self.skipTest(f"the build's version {VERSION} is not older than {NEXT}")
        self.env = private_environment(self.folder)
        keys = os.path.join(self.folder, "keys")
        self.minisign_key = make_minisign_key(self.folder, "publisher")
        self.archive_key, self.keyring = make_archive_key(keys, "archive")
        self.stranger_key, _ = make_archive_key(keys, "stranger")
        self.output = os.path.join(self.folder, "out")
        self.served = os.path.join(self.folder, "served")
        # apt knows only the source under test: the machine's own are gone from
        # this throwaway /etc, so no update reaches for them.
        for name in ["/etc/apt/sources.list", *(os.path.join("/etc/apt/sources.list.d", entry)
                                                 for entry in os.listdir("/etc/apt/sources.list.d"))]:
            if os.path.lexists(name):
                os.remove(name)
        # Names that /etc/hosts does not hold fail at once (apt asks DNS for
        # SRV records of each host), instead of waiting for a server that this
        # namespace cannot reach.
        os.remove("/etc/resolv.conf")
        with open("/etc/resolv.conf", "w", encoding="utf-8") as f:
            f.write("nameserver 127.0.0.1\n")

    def serve(self, port, log, directory=None, routes=None):
        command = [sys.executable, HTTPS_SERVER, "--cert", os.environ["TANDREL_TEST_CERT"],
                   "--key", os.environ["TANDREL_TEST_KEY"], "--port", str(port),
                   "--port-file", log + ".port", "--log", log]
        if directory:
            command += ["--dir", directory]
        if routes:
            command += ["--routes", routes]
        server = subprocess.Popen(command)

        def stop():
            server.terminate()
            server.wait()
        self.cleanups.append(stop)
        self.assertTrue(wait_for(lambda: os.path.exists(log + ".port")), f"no HTTPS server on port {port}")

    def requests(self, log):
        try:
            with open(log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def release(self, version, executable):
        debs = os.path.join(self.folder, "debs-" + version)
        os.makedirs(debs)
        deb = make_package(BUILD, executable, version + "-1", debs, keyring=self.keyring)
        result = run(RELEASE, "--base-url", f"https://releases.example/v{version}", "--binary", executable,
                     "--deb", deb, version, self.minisign_key, self.archive_key, self.output)
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(self.output, f"v{version}", os.path.basename(deb))

    def publish(self, repository):
        """What the server offers from now on: a copy of the repository."""
        shutil.rmtree(self.served, ignore_errors=True)
        shutil.copytree(repository, self.served)

    def apt_get(self, *arguments, **options):
        return run("apt-get", "-y", *arguments, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"}, **options)

    def assert_update_succeeds(self):
        result = self.apt_get("update")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("W:", result.stderr)
        self.assertNotIn("E:", result.stderr)
        return result

    def listed_versions(self):
        """The versions of the package that apt's index lists."""
        listed = run("apt-cache", "madison", PACKAGE).stdout
        return sorted(line.split("|")[1].strip() for line in listed.splitlines())

    def test_UpdatesThroughAptRefusesWhatItsKeysDidNotSignAndLeavesNoSourceWhenPurged(self):
        log = os.path.join(self.folder, "repository.jsonl")
        self.serve(443, log, directory=self.served)

        # The first release, with the repository; apt installs its package.
        first = self.release(VERSION, FIRST_EXECUTABLE)
        self.publish(os.path.join(self.output, "apt"))
        result = self.apt_get("install", "./" + os.path.basename(first), cwd=os.path.dirname(first))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(installed_version(), VERSION + "-1")
        with open(KEYRING, "rb") as f, open(self.keyring, "rb") as given:
            self.assertEqual(f.read(), given.read())
        with open(APT_SOURCE, encoding="utf-8") as f:
            self.assertIn(f"URIs: {TEST_REPOSITORY}\n", f.read())
        conffiles = run("dpkg-query", "-W", "-f=${Conffiles}", PACKAGE).stdout
        self.assertEqual([line.split()[0] for line in conffiles.splitlines() if line.strip()], [KEYRING, APT_SOURCE])
        self.assert_update_succeeds()
        self.assertIn(f"{VERSION}-1 500", run("apt-cache", "policy", PACKAGE).stdout)

        # The next release goes into the same folder; the repository lists both.
        self.release(NEXT, NEXT_EXECUTABLE)
        genuine = os.path.join(self.output, "apt")
        suite = "dists/stable"

        def resigned(repository):
            sign_release(os.path.join(repository, suite), self.stranger_key)

        def changed(repository):
            write_packages(repository, lambda text: text.replace("\nDepends: ", "\nDepends: tandrel-changed, "))

        def unsigned(repository):
            os.remove(os.path.join(repository, suite, "InRelease"))
            os.remove(os.path.join(repository, suite, "Release.gpg"))

        cases = [
            ("re-signed with another key", resigned, ("NO_PUBKEY",)),
            ("Packages changed after signing", changed, ("Hash Sum mismatch", "File has unexpected size")),
            ("the signatures removed", unsigned, ("is not signed", "is no longer signed")),
        ]
        for label, tamper, reasons in cases:
            with self.subTest(label):
                copy = os.path.join(self.folder, "tampered")
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(genuine, copy)
                tamper(copy)
                self.publish(copy)
                # apt says why, and keeps the index it had (an error, or a
                # warning when it still has the earlier index to use).
                result = self.apt_get("update")
                self.assertTrue(any(reason in result.stderr for reason in reasons), result.stdout + result.stderr)
                self.assertEqual(self.listed_versions(), [VERSION + "-1"])
                result = self.apt_get("install", "--only-upgrade", PACKAGE)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(installed_version(), VERSION + "-1")
        self.assertEqual([r["target"] for r in self.requests(log) if r["target"].endswith(f"_{NEXT}-1_amd64.deb")], [])

        # The genuine repository: apt moves the package to the next release.
        self.publish(genuine)
        self.assert_update_succeeds()
        self.assertEqual(self.listed_versions(), sorted([VERSION + "-1", NEXT + "-1"]))
        result = self.apt_get("install", "--only-upgrade", PACKAGE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(installed_version(), NEXT + "-1")
        self.assertEqual(run("dpkg", "--verify", PACKAGE).stdout, "")

        # The new executable starts: its window opens, and its update check
        # finds itself as new as a release offered as 1.1.0 (the earlier one
        # would name that release).
        endpoint_log = os.path.join(self.folder, "endpoint.jsonl")
        routes = os.path.join(self.folder, "routes.json")
        manifest = {"version": NEXT, "platforms": {"linux-x86_64-app": {
            "url": f"https://127.0.0.1:9/tandrel-desktop-{NEXT}-linux-x86_64.tar.gz", "signature": "c2ln"}}}
        with open(routes, "w", encoding="utf-8") as f:
            json.dump({"*": {"headers": {"Content-Type": "application/json"}, "body": json.dumps(manifest)}}, f)
        self.serve(9, endpoint_log, routes=routes)
        app = self.app(binary="/usr/bin/tandrel-desktop")
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.assertTrue(wait_for(lambda: [line for line in app.stderr_lines() if line.startswith("[updater]")]),
                        f"no update check: {self.requests(endpoint_log)}, {app.stderr_lines()}")
        self.assertEqual([line for line in app.stderr_lines() if line.startswith("[updater]")],
                         ["[updater] app is up to date"])
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0)
        user_data = [os.path.join(self.env["XDG_CONFIG_HOME"], e2e.APP_ID, ".window-state.json"),
                     os.path.join(self.env["XDG_DATA_HOME"], e2e.APP_ID)]
        for path in user_data:
            self.assertTrue(os.path.exists(path), path)

        # Removed, the package leaves a source that still works, with its keys.
        result = run("dpkg", "-r", PACKAGE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIsNone(installed_version())
        for path in (KEYRING, APT_SOURCE):
            self.assertTrue(os.path.exists(path), path)
        self.assert_update_succeeds()
        # Purged, it leaves neither, and apt still updates.
        result = run("dpkg", "-P", PACKAGE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for path in (KEYRING, APT_SOURCE):
            self.assertFalse(os.path.lexists(path), path)
        self.assertNotIn("config-files", run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout)
        self.assert_update_succeeds()
        for path in user_data:
            self.assertTrue(os.path.exists(path), path)


if __name__ == "__main__":
    unittest.main()
