#!/usr/bin/env python3
"""The Debian package: what it holds, and the package installed for real.

PackageContentsTest reads the .deb (TANDREL_DEB) as built; AptSourceTest makes
packages of the same tree (TANDREL_BUILD_DIR, with its program
TANDREL_DEB_EXECUTABLE) that name an apt repository. InstalledPackageTest
installs it with apt-get, runs the installed app, opens a tandrel: link through
xdg-open, lets its update check find a newer release, and removes the package
again; run it through in_throwaway_system.sh (a system whose /usr, /etc and /var
are thrown away afterwards) and tests/support/in_service_namespace.sh with the
service domain and the update endpoint's host (served here on 127.0.0.1:443).
TANDREL_UPDATER_ENDPOINT is the build's first update endpoint.
"""

import gzip
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import app_e2e as e2e  # noqa: E402
from app_e2e import private_environment, visible_windows, wait_for  # noqa: E402
from release_fixtures import MAKE_DEB, TEST_REPOSITORY, make_archive_key, make_package  # noqa: E402

DEB = os.environ.get("TANDREL_DEB", "")
BUILD = os.environ.get("TANDREL_BUILD_DIR", "")
VERSION = os.environ.get("TANDREL_VERSION", "")
ENDPOINT = os.environ.get("TANDREL_UPDATER_ENDPOINT", "")
DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
USR_CHANGES = os.environ.get("TANDREL_TEST_USR_CHANGES", "")
DEB_EXECUTABLE = os.environ.get("TANDREL_DEB_EXECUTABLE", "")
HTTPS_SERVER = os.path.join(SOURCE, "tests", "support", "https_server.py")

PACKAGE = "tandrel-desktop"
APP_ID = "com.tandrel.desktop"
ENTRY = APP_ID + ".desktop"
EXECUTABLE = "/usr/bin/tandrel-desktop"
# Programs the app runs, which no library dependency brings in.
PROGRAM_DEPENDENCIES = {"bubblewrap", "xdg-dbus-proxy"}
# The package's files and their modes; directories are 0755.
FILES = {
    "usr/bin/tandrel-desktop": 0o755,
    "usr/lib/tandrel-desktop/web-extensions/libtandrel-web-extension.so": 0o644,
    "usr/share/applications/" + ENTRY: 0o644,
    "usr/share/metainfo/" + APP_ID + ".metainfo.xml": 0o644,
    "usr/share/icons/hicolor/32x32/apps/" + APP_ID + ".png": 0o644,
    "usr/share/icons/hicolor/128x128/apps/" + APP_ID + ".png": 0o644,
    "usr/share/icons/hicolor/256x256/apps/" + APP_ID + ".png": 0o644,
    "usr/share/icons/hicolor/symbolic/apps/" + APP_ID + "-symbolic.svg": 0o644,
    "usr/share/man/man1/tandrel-desktop.1.gz": 0o644,
    "usr/share/doc/tandrel-desktop/copyright": 0o644,
    "usr/share/doc/tandrel-desktop/changelog.Debian.gz": 0o644,
    "usr/share/lintian/overrides/tandrel-desktop": 0o644,
}
# apt's source for the release's repository and the keys that sign it, both conffiles.
KEYRING = "etc/apt/keyrings/tandrel-desktop-archive-keyring.gpg"
APT_SOURCE = "etc/apt/sources.list.d/tandrel-desktop.sources"
# What the triggers of other packages rewrite under /usr while ours is installed and removed.
TRIGGER_CACHES = {"share/applications/mimeinfo.cache", "share/icons/hicolor/icon-theme.cache"}
PACKAGE_MANAGER_LINE = ("[updater] Tandrel 9.9.9 is available from Tandrel's package repository; the system's software "
                        "updates (or sudo apt upgrade) install it")


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def debian_version(version):
    """1.2.0-rc.1 becomes 1.2.0~rc.1-1: a pre-release sorts before its release."""
    return re.sub(r"^(\d+\.\d+\.\d+)-", r"\1~", version) + "-1"


def control_fields(deb):
    fields = {}
    for line in run("dpkg-deb", "--field", deb).stdout.splitlines():
        if line and not line[0].isspace():
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def depends_names(deb):
    """The package names in Depends, without versions."""
    return {item.split("(")[0].strip() for item in control_fields(deb)["Depends"].split(",")}


def owning_packages(paths):
    """The packages that installed each path, in one query (a folder usually has
    several); a path in /lib also counts under its merged-/usr twin in /usr/lib,
    and the other way round."""
    twins = {}
    for path in paths:
        twins[path] = path
        if path.startswith("/usr/lib/"):
            twins[path[len("/usr"):]] = path
        elif path.startswith("/lib/"):
            twins["/usr" + path] = path
    owners = {}
    for line in run("dpkg-query", "-S", *twins).stdout.splitlines():
        packages, _, path = line.partition(": ")
        if path in twins and not packages.startswith("diversion by "):
            owners.setdefault(twins[path], set()).update(name.strip().split(":")[0] for name in packages.split(","))
    return owners


def owning_package(path):
    return owning_packages([path]).get(path)


def needed_libraries(binary):
    """The paths of the libraries the dynamic linker loads for a binary, directly."""
    needed = [line.split("[")[1].rstrip("]") for line in run("readelf", "-d", binary).stdout.splitlines()
              if "(NEEDED)" in line]
    paths = {}
    for line in run("ldconfig", "-p").stdout.splitlines():
        parts = line.strip().split(" => ")
        if len(parts) == 2 and "x86-64" in parts[0]:
            paths.setdefault(parts[0].split()[0], parts[1])
    return [paths.get(name, name) for name in needed]


class PackageContentsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-package-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def members(self):
        with open(os.path.join(self.folder, "data.tar"), "wb") as f:
            subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], stdout=f, check=True)
        with tarfile.open(os.path.join(self.folder, "data.tar")) as archive:
            return {member.name.lstrip("./"): member for member in archive.getmembers() if member.name.lstrip("./")}

    def test_FilesModesAndControl(self):
        self.assertEqual(os.path.basename(DEB), f"{PACKAGE}_{debian_version(VERSION)}_amd64.deb")
        members = self.members()
        files = {name: member.mode for name, member in members.items() if not member.isdir()}
        self.assertEqual(files, FILES)
        for name, member in members.items():
            self.assertEqual((member.uname, member.gname), ("root", "root"), name)
            if member.isdir():
                self.assertEqual(member.mode, 0o755, name)

        fields = control_fields(DEB)
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         (PACKAGE, debian_version(VERSION), "amd64"))
        # Spell checking has English at hand; any other hunspell dictionary will do as well.
        self.assertEqual(fields["Recommends"], "xdg-utils, hunspell-en-us | hunspell-dictionary")
        # No maintainer scripts and no triggers of its own: the caches are other packages' triggers.
        control_dir = os.path.join(self.folder, "control")
        os.makedirs(control_dir)
        subprocess.run(["dpkg-deb", "--control", DEB, control_dir], check=True)
        self.assertEqual(sorted(os.listdir(control_dir)), ["control", "md5sums"])

        root = os.path.join(self.folder, "root")
        subprocess.run(["dpkg-deb", "--extract", DEB, root], check=True)
        with open(os.path.join(root, "usr/share/applications", ENTRY), encoding="utf-8") as f:
            entry = f.read()
        with open(os.path.join(BUILD, "desktop", "linux", ENTRY), encoding="utf-8") as f:
            self.assertEqual(entry, f.read())
        for line in ("Exec=tandrel-desktop %u", "StartupWMClass=" + APP_ID, "MimeType=x-scheme-handler/tandrel;",
                     "Icon=" + APP_ID):
            self.assertIn("\n" + line + "\n", entry)
        with open(os.path.join(root, "usr/share/metainfo", APP_ID + ".metainfo.xml"), encoding="utf-8") as f:
            self.assertIn(f'<launchable type="desktop-id">{ENTRY}</launchable>', f.read())
        for size in ("32x32", "128x128", "256x256"):
            with open(os.path.join(root, "usr/share/icons/hicolor", size, "apps", APP_ID + ".png"), "rb") as f:
                self.assertEqual("%dx%d" % struct.unpack(">II", f.read()[16:24]), size)
        with gzip.open(os.path.join(root, "usr/share/doc", PACKAGE, "changelog.Debian.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"{PACKAGE} ({debian_version(VERSION)}) "))
        # The installed layout the app relies on: the module and the tray's icon from /usr/bin.
        self.assertTrue(os.path.isdir(os.path.join(root, "usr/bin/../lib/tandrel-desktop/web-extensions")))
        self.assertTrue(os.path.isdir(os.path.join(root, "usr/bin/../share/icons/hicolor/symbolic/apps")))
        # Stripped: no symbol table left.
        self.assertNotIn(".symtab", run("readelf", "-S", os.path.join(root, "usr/bin/tandrel-desktop")).stdout)

    def test_DependsAreTheLibrariesItLoads(self):
        root = os.path.join(self.folder, "root")
        subprocess.run(["dpkg-deb", "--extract", DEB, root], check=True)
        binaries = [os.path.join(root, name) for name in FILES if name.startswith(("usr/bin/", "usr/lib/"))]
        libraries = {library for binary in binaries for library in needed_libraries(binary)}
        owners = owning_packages(libraries)
        self.assertEqual(libraries - owners.keys(), set(), "libraries that belong to no installed package")
        loaded = set().union(*owners.values())
        depends = depends_names(DEB)
        self.assertEqual(depends - PROGRAM_DEPENDENCIES, loaded)
        self.assertEqual({name for name in depends if name.endswith("-dev")}, set())


class AptSourceTest(unittest.TestCase):
    """A package that names the release's apt repository."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-package-")
        _, self.keyring = make_archive_key(self.folder, "archive")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_NamesItsRepositoryAndKeysAsConffiles(self):
        deb = make_package(BUILD, DEB_EXECUTABLE, debian_version(VERSION), self.folder, keyring=self.keyring)
        with open(os.path.join(self.folder, "data.tar"), "wb") as f:
            subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=f, check=True)
        with tarfile.open(os.path.join(self.folder, "data.tar")) as archive:
            members = {m.name.lstrip("./"): m for m in archive.getmembers() if m.name.lstrip("./")}
        self.assertEqual({name: m.mode for name, m in members.items() if not m.isdir()},
                         {**FILES, KEYRING: 0o644, APT_SOURCE: 0o644})

        root = os.path.join(self.folder, "root")
        subprocess.run(["dpkg-deb", "--extract", deb, root], check=True)
        with open(os.path.join(root, KEYRING), "rb") as f, open(self.keyring, "rb") as given:
            self.assertEqual(f.read(), given.read())
        with open(os.path.join(root, APT_SOURCE), encoding="utf-8") as f:
            fields = [line for line in f.read().splitlines() if line and not line.startswith("#")]
        self.assertEqual(fields, ["Types: deb", f"URIs: {TEST_REPOSITORY}", "Suites: stable", "Components: main",
                                  "Architectures: amd64", f"Signed-By: /{KEYRING}"])
        # Conffiles: dpkg keeps them on removal and takes them on purge; md5sums lists the rest.
        control = os.path.join(self.folder, "control")
        subprocess.run(["dpkg-deb", "--control", deb, control], check=True)
        self.assertEqual(sorted(os.listdir(control)), ["conffiles", "control", "md5sums"])
        with open(os.path.join(control, "conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["/" + KEYRING, "/" + APT_SOURCE])
        with open(os.path.join(control, "md5sums"), encoding="utf-8") as f:
            self.assertEqual({line.split()[1] for line in f}, {name for name in FILES})
        # Its one override says why the package may name a source at all.
        result = run("lintian", "--fail-on", "error,warning", deb)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_RefusesASourceAptCouldNotUse(self):
        secret, _ = make_archive_key(self.folder, "secret")
        # The same public key, armoured (apt reads that only from a .asc file).
        home = os.path.join(self.folder, "gnupg")
        os.mkdir(home, 0o700)
        gpg = ["gpg", "--batch", "--no-options", "--homedir", home]
        subprocess.run([*gpg, "--import", self.keyring], check=True, capture_output=True)
        armoured = os.path.join(self.folder, "armoured.gpg")
        subprocess.run([*gpg, "--armor", "--output", armoured, "--export"], check=True, capture_output=True)
        garbage = os.path.join(self.folder, "garbage.gpg")
        with open(garbage, "w") as f:
            f.write("not a key\n")
        cases = [
            ("a repository without keys", ["--apt-repository", TEST_REPOSITORY], "go together"),
            ("keys without a repository", ["--archive-keyring", self.keyring], "go together"),
            ("an option in the address", ["--apt-repository", "[trusted=yes] https://a.test", "--archive-keyring",
                                          self.keyring], "is not a plain http(s) URL"),
            ("a second line in the address", ["--apt-repository", "https://a.test\nTrusted: yes", "--archive-keyring",
                                              self.keyring], "is not a plain http(s) URL"),
            ("another scheme", ["--apt-repository", "file:///srv/apt", "--archive-keyring", self.keyring],
             "is not a plain http(s) URL"),
            ("a secret key", ["--apt-repository", TEST_REPOSITORY, "--archive-keyring", secret],
             "is not an OpenPGP public keyring"),
            ("armoured keys", ["--apt-repository", TEST_REPOSITORY, "--archive-keyring", armoured],
             "is not an OpenPGP public keyring"),
            ("no keys at all", ["--apt-repository", TEST_REPOSITORY, "--archive-keyring", garbage],
             "is not an OpenPGP public keyring"),
        ]
        output = os.path.join(self.folder, "out", "tandrel-desktop_1.0.0-1_amd64.deb")
        for label, arguments, message in cases:
            with self.subTest(label):
                result = run(MAKE_DEB, "--build-dir", BUILD, "--executable", DEB_EXECUTABLE, "--version", "1.0.0-1",
                             "--output", output, "--maintainer", "Tandrel <desktop@tandrel.app>",
                             "--homepage", "https://tandrel.app", *arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(os.path.dirname(output)))


def server_routes(folder, endpoint):
    """The service's pages and the update endpoint, all on 127.0.0.1:443. The
    manifest answers every path that nothing else does."""
    endpoint_host = urllib.parse.urlsplit(endpoint).hostname
    cors = {"Access-Control-Allow-Origin": "tandrel-app://localhost", "Access-Control-Allow-Credentials": "true",
            "Content-Type": "application/json"}
    report_page = """<!doctype html><body><script>
window.__TANDREL_SHELL__.invoke('plugin:app|bundle_type').then(
  function (kind) { return fetch('/report?' + encodeURIComponent(kind)); },
  function (error) { return fetch('/report?' + encodeURIComponent('error:' + error)); });
</script></body>"""
    manifest = {"version": "9.9.9", "platforms": {"linux-x86_64-app": {
        "url": f"https://{endpoint_host}/tandrel-desktop-9.9.9-linux-x86_64.tar.gz", "signature": "c2ln"}}}
    routes = {
        "/api/v1/user": {"status": 401, "headers": cors, "body": "{}"},
        "/report-bundle-type": {"headers": {"Content-Type": "text/html",
                                            "Set-Cookie": "session=kept; Path=/; Secure; Max-Age=3600"},
                                "body": report_page},
        "/report": {"status": 204},
        "/tandrel-desktop-9.9.9-linux-x86_64.tar.gz": {"body": "not a package"},
        "*": {"headers": {"Content-Type": "application/json"}, "body": json.dumps(manifest)},
    }
    path = os.path.join(folder, "routes.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(routes, f)
    return path


class InstalledPackageTest(e2e.AppFixture):
    def setUp(self):
        super().setUp()
        if not USR_CHANGES:
            self.skipTest("run through in_throwaway_system.sh")
        self.env = private_environment(self.folder)
        self.env.pop("BROWSER", None)

    def serve(self):
        log = os.path.join(self.folder, "requests.jsonl")
        server = subprocess.Popen([sys.executable, HTTPS_SERVER, "--cert", os.environ["TANDREL_TEST_CERT"],
                                   "--key", os.environ["TANDREL_TEST_KEY"], "--port", "443",
                                   "--port-file", os.path.join(self.folder, "port"),
                                   "--routes", server_routes(self.folder, ENDPOINT), "--log", log])

        def stop():
            server.terminate()
            server.wait()
        self.cleanups.append(stop)
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.folder, "port"))), "no HTTPS server")

        return lambda: e2e.json_lines(log)

    def install(self):
        result = run("apt-get", "install", "-y", "./" + os.path.basename(DEB), cwd=os.path.dirname(DEB))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Every dependency was installed already: apt adds this package alone.
        self.assertIn("\n0 upgraded, 1 newly installed, 0 to remove", result.stdout)
        status = run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout
        self.assertEqual(status, "install ok installed")
        return [line for line in run("dpkg-query", "-L", PACKAGE).stdout.splitlines() if line not in ("/.", "")]

    def assert_registered(self):
        # The triggers of desktop-file-utils and hicolor-icon-theme ran.
        with open("/usr/share/applications/mimeinfo.cache", encoding="utf-8") as f:
            self.assertIn(f"x-scheme-handler/tandrel={ENTRY};", f.read().splitlines())
        with open("/usr/share/icons/hicolor/icon-theme.cache", "rb") as f:
            self.assertIn(APP_ID.encode(), f.read())
        result = run("gio", "mime", "x-scheme-handler/tandrel", env=self.env)
        self.assertIn(ENTRY, result.stdout, result.stderr)

    def assert_removed(self, installed):
        result = run("dpkg", "-r", PACKAGE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotEqual(run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout, "install ok installed")
        for path in installed:
            if os.path.isdir(path) and not os.path.islink(path):
                self.assertTrue(owning_package(path), f"{path} was left behind")
            else:
                self.assertFalse(os.path.lexists(path), f"{path} was left behind")
        # Under /usr only the caches of the triggers changed, and nothing of the machine's was deleted.
        changed = set()
        for folder, _, names in os.walk(USR_CHANGES):
            for name in names:
                path = os.path.join(folder, name)
                changed.add(os.path.relpath(path, USR_CHANGES))
        self.assertEqual(changed - TRIGGER_CACHES, set())
        with open("/usr/share/applications/mimeinfo.cache", encoding="utf-8") as f:
            self.assertNotIn(ENTRY, f.read())

    def test_InstalledCopyRunsOpensLinksReportsUpdatesAndGoesWithoutTrace(self):
        endpoint = urllib.parse.urlsplit(ENDPOINT)
        if endpoint.port not in (None, 443):
            self.skipTest(f"the update endpoint {ENDPOINT} is not on port 443")
        installed = self.install()
        self.assert_registered()
        requests = self.serve()

        # The start page of the installed app asks the service for a session.
        app = self.app(binary=EXECUTABLE)
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.assertTrue(wait_for(lambda: [r for r in requests() if r["target"] == "/api/v1/user"
                                          and r["headers"].get("origin") == "tandrel-app://localhost"]),
                        f"the start page asked nothing: {requests()}, {app.stderr_lines()}")
        self.assertTrue(wait_for(lambda: e2e.instance_pid() == app.process.pid), "the app does not own its name")

        # A link through xdg-open reaches the running app; the page it opens asks the install kind.
        result = run("xdg-open", "tandrel://open/report-bundle-type", env=self.env, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        reports = lambda: [r["target"] for r in requests() if r["target"].startswith("/report?")]  # noqa: E731
        self.assertTrue(wait_for(reports), f"no report: {requests()}, {app.stderr_lines()}")
        self.assertEqual(reports(), ["/report?deb"])

        # The start-up check finds the newer release, names the package manager, downloads nothing.
        self.assertTrue(wait_for(lambda: PACKAGE_MANAGER_LINE in app.stderr_lines()), app.stderr_lines())
        self.assertEqual([line for line in app.stderr_lines() if line.startswith("[updater]")], [PACKAGE_MANAGER_LINE])
        hosts = {r["headers"].get("host") for r in requests() if r["target"] not in ("/api/v1/user", "/report-bundle-type")
                 and not r["target"].startswith("/report?")}
        self.assertEqual(hosts, {endpoint.hostname})
        self.assertEqual([r for r in requests() if r["target"].endswith(".tar.gz")], [])
        self.assertEqual(sorted(os.listdir(os.path.join(USR_CHANGES, "bin"))), ["tandrel-desktop"])

        # The user's data, written while it ran and at its exit, outlives the package.
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(), 0)
        user_data = [os.path.join(self.env["XDG_CONFIG_HOME"], APP_ID, ".window-state.json"),
                     os.path.join(self.env["XDG_DATA_HOME"], APP_ID)]
        for path in user_data:
            self.assertTrue(os.path.exists(path), path)
        self.assert_removed(installed)
        for path in user_data:
            self.assertTrue(os.path.exists(path), path)


if __name__ == "__main__":
    unittest.main()
