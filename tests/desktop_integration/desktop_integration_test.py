#!/usr/bin/env python3
"""The desktop entry, the metainfo file, `cmake --install` and the release folder's
user install step.

Needs TANDREL_SOURCE_DIR, TANDREL_BUILD_DIR (a built tree) and TANDREL_DESKTOP_FILES
(the folder where the build wrote the entry and the metainfo file). Run it under
its own D-Bus session (dbus-run-session): `gio open` looks there first.
"""

import configparser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.environ.get("TANDREL_SOURCE_DIR", "")
BUILD = os.environ.get("TANDREL_BUILD_DIR", "")
GENERATED = os.environ.get("TANDREL_DESKTOP_FILES", "")
GENERATOR = os.path.join(SOURCE, "desktop", "linux", "desktop_files.cmake")
CONFIG = os.path.join(BUILD, "desktop", "tandrel_context", "config.json")

ENTRY_NAME = "com.tandrel.desktop.desktop"
METAINFO_NAME = "com.tandrel.desktop.metainfo.xml"
ICON_SIZES = ("32x32", "128x128", "256x256")
# The tray's symbolic icon in a folder of icon themes, and where it is made.
SYMBOLIC_ICON = os.path.join("hicolor", "symbolic", "apps", "com.tandrel.desktop-symbolic.svg")
SYMBOLIC_SOURCE = os.path.join(SOURCE, "desktop", "icons", "tray-symbolic.svg")


def entry_text(name="Tandrel", identifier="com.tandrel.desktop", mime_types="x-scheme-handler/tandrel;"):
    lines = ["[Desktop Entry]", "Type=Application", f"Name={name}", "Comment=Tandrel Desktop App",
             "Exec=tandrel-desktop %u", f"Icon={identifier}", f"StartupWMClass={identifier}",
             "Terminal=false", "Categories=Network;"]
    if mime_types:
        lines.append(f"MimeType={mime_types}")
    return "\n".join(lines) + "\n"


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def png_size(path):
    data = read(path, "rb")
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return "%dx%d" % struct.unpack(">II", data[16:24])


def private_environment(home):
    """HOME and the XDG folders inside `home`, with no system data folders, and
    polkit's action folder there too (the step writes it when run as root)."""
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_DIRS=os.path.join(home, "system-data"),
               XDG_CONFIG_DIRS=os.path.join(home, "system-config"),
               TANDREL_POLKIT_ACTIONS_DIR=os.path.join(home, "polkit-actions"))
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        env.pop(name, None)
    return env


POLICY_NAME = "com.tandrel.desktop.install-update.policy"


def policy_action(path):
    """The one action of a polkit action file: (id, message, defaults, annotations)."""
    root = ElementTree.parse(path).getroot()
    actions = root.findall("action")
    if root.tag != "policyconfig" or len(actions) != 1:
        return None
    action = actions[0]
    defaults = {element.tag: element.text for element in action.find("defaults")}
    annotations = {element.get("key"): element.text for element in action.findall("annotate")}
    return action.get("id"), action.findtext("message"), defaults, annotations


def policy_refusals(errors):
    """The reasons of the step's lines that refuse the polkit action."""
    start = "install-desktop-entry: not installing the polkit action: "
    return [line[len(start):] for line in errors.splitlines() if line.startswith(start)]


def expected_policy_action(helper):
    return ("com.tandrel.desktop.install-update", "Authentication is required to update Tandrel",
            {"allow_any": "auth_admin", "allow_inactive": "auth_admin", "allow_active": "auth_admin_keep"},
            {"org.freedesktop.policykit.exec.path": helper})


class DesktopIntegrationTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-desktop-integration-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def generate(self, config, name):
        """Runs the generator on a configuration record; returns (status, output folder, stderr)."""
        config_path = os.path.join(self.folder, name + ".json")
        with open(config_path, "w") as f:
            json.dump(config, f)
        output = os.path.join(self.folder, name)
        result = subprocess.run(["cmake", f"-DCONFIG={config_path}", f"-DOUTPUT_DIR={output}", "-P", GENERATOR],
                                capture_output=True, text=True)
        return result.returncode, output, result.stderr

    # -- the generated files ---------------------------------------------------

    def test_GeneratedFilesValidate(self):
        entry = os.path.join(GENERATED, ENTRY_NAME)
        metainfo = os.path.join(GENERATED, METAINFO_NAME)
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        self.assertEqual(read(entry), entry_text())
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), "com.tandrel.desktop")
        self.assertEqual(component.findtext("name"), "Tandrel")
        launchable = component.find("launchable")
        self.assertEqual((launchable.get("type"), launchable.text), ("desktop-id", ENTRY_NAME))

    def test_EntryFollowsTheConfiguration(self):
        base = json.loads(read(CONFIG))

        def changed(identifier=None, schemes=None, drop_deep_link=False, name=None):
            config = json.loads(json.dumps(base))
            if identifier:
                config["identifier"] = identifier
            if name:
                config["product_name"] = name
            if schemes is not None:
                config["extensions"]["deep-link"]["desktop"]["schemes"] = schemes
            if drop_deep_link:
                del config["extensions"]["deep-link"]
            return config

        cases = [
            ("as built", base, "com.tandrel.desktop", entry_text()),
            ("other identifier", changed(identifier="org.example.Other"), "org.example.Other",
             entry_text(identifier="org.example.Other")),
            ("two schemes", changed(schemes=["tandrel", "Tandrel-Beta"]), "com.tandrel.desktop",
             entry_text(mime_types="x-scheme-handler/tandrel;x-scheme-handler/tandrel-beta;")),
            ("no schemes", changed(schemes=[]), "com.tandrel.desktop", entry_text(mime_types="")),
            ("no deep-link section", changed(drop_deep_link=True), "com.tandrel.desktop", entry_text(mime_types="")),
            ("XML text in the name", changed(name="T&<x>"), "com.tandrel.desktop", entry_text(name="T&<x>")),
        ]
        for label, config, identifier, expected in cases:
            with self.subTest(label):
                status, output, stderr = self.generate(config, label.replace(" ", "-"))
                self.assertEqual(status, 0, stderr)
                entry = os.path.join(output, identifier + ".desktop")
                self.assertEqual(read(entry), expected)
                self.assertEqual(subprocess.run(["desktop-file-validate", entry]).returncode, 0)
                metainfo = os.path.join(output, identifier + ".metainfo.xml")
                component = ElementTree.parse(metainfo).getroot()
                self.assertEqual(component.findtext("id"), identifier)
                self.assertEqual(component.findtext("name"), config["product_name"])
                self.assertEqual(component.findtext("launchable"), identifier + ".desktop")

        for label, config in (("a scheme with a space", changed(schemes=["tan drel"])),
                              ("an identifier without a dot", changed(identifier="tandrel"))):
            with self.subTest(label):
                status, output, stderr = self.generate(config, "bad")
                self.assertNotEqual(status, 0)
                self.assertFalse(os.path.exists(output), os.listdir(output) if os.path.exists(output) else None)

    # -- cmake --install ---------------------------------------------------------

    def test_InstallLaysOutTheFiles(self):
        prefix = os.path.join(self.folder, "prefix")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        executable = os.path.join(prefix, "bin", "tandrel-desktop")
        self.assertTrue(os.access(executable, os.X_OK), executable)
        self.assertEqual(read(executable, "rb"), read(os.path.join(BUILD, "desktop", "tandrel-desktop"), "rb"))
        for path, generated in ((("applications", ENTRY_NAME), ENTRY_NAME), (("metainfo", METAINFO_NAME), METAINFO_NAME)):
            installed = os.path.join(prefix, "share", *path)
            self.assertEqual(read(installed), read(os.path.join(GENERATED, generated)), installed)
        for size in ICON_SIZES:
            icon = os.path.join(prefix, "share", "icons", "hicolor", size, "apps", "com.tandrel.desktop.png")
            self.assertEqual(png_size(icon), size, icon)
        self.assertEqual(read(os.path.join(prefix, "share", "icons", SYMBOLIC_ICON)), read(SYMBOLIC_SOURCE))
        man_page = os.path.join(prefix, "share", "man", "man1", "tandrel-desktop.1")
        self.assertEqual(read(man_page), read(os.path.join(SOURCE, "desktop", "linux", "tandrel-desktop.1")))

        # The root installer, and the polkit action that names it where it was installed.
        helper = os.path.join(prefix, "libexec", "tandrel-desktop", "tandrel-desktop-install")
        self.assertTrue(os.access(helper, os.X_OK), helper)
        self.assertEqual(read(helper, "rb"), read(os.path.join(BUILD, "desktop", "libexec", "tandrel-desktop-install"), "rb"))
        policy = os.path.join(prefix, "share", "polkit-1", "actions", POLICY_NAME)
        self.assertEqual(policy_action(policy), expected_policy_action(helper))

    # -- the release folder's user install step -------------------------------------

    def make_release(self, parent):
        """A release folder under `parent` whose executable records how it was started."""
        keys = os.path.join(self.folder, "keys")
        if not os.path.exists(keys):
            os.makedirs(keys)
            subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(keys, "k.pub"), "-s", os.path.join(keys, "k.key")],
                           check=True, capture_output=True)
        stub = os.path.join(self.folder, "stub")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$(dirname "$0")/started-with"\n')
        os.chmod(stub, 0o755)
        # The page bridge's module and the root installer, which the release step takes from beside the binary.
        os.makedirs(os.path.join(self.folder, "web-extensions"), exist_ok=True)
        with open(os.path.join(self.folder, "web-extensions", "tandrel-web-extension.so"), "w") as f:
            f.write("module")
        os.makedirs(os.path.join(self.folder, "libexec"), exist_ok=True)
        with open(os.path.join(self.folder, "libexec", "tandrel-desktop-install"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(self.folder, "libexec", "tandrel-desktop-install"), 0o755)
        subprocess.run([os.path.join(SOURCE, "tools", "release", "make_release.sh"), "--binary", stub, "1.2.3",
                        os.path.join(keys, "k.key"), parent, "https://releases.example"],
                       check=True, capture_output=True)
        return os.path.join(parent, "tandrel-desktop-1.2.3")

    def test_ReleaseFolderRegistersForTheUser(self):
        # Where the folder lies, the Exec key's program, and the programs that must
        # then open tandrel: links with the folder's executable. xdg-open outside a
        # known desktop (DISPLAY set, no desktop named) cannot start a quoted Exec.
        plain = os.path.join(self.folder, "apps")
        reserved = os.path.join(self.folder, 'My Apps $HOME "x" \\y')
        quoted = reserved.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace("\\", "\\\\")
        # XML's own characters, for the polkit action that names the folder's root installer.
        markup = os.path.join(self.folder, "R&D <new> it's")
        cases = [
            (plain, plain + "/tandrel-desktop-1.2.3/tandrel-desktop", (["gio", "open"], ["xdg-open"])),
            (reserved, f'"{quoted}/tandrel-desktop-1.2.3/tandrel-desktop"', (["gio", "open"],)),
            (markup, f'"{markup}/tandrel-desktop-1.2.3/tandrel-desktop"', ()),
        ]
        for index, (parent, exec_program, openers) in enumerate(cases):
            with self.subTest(folder=parent):
                release = self.make_release(parent)
                self.assertEqual(read(os.path.join(release, "web-extensions", "tandrel-web-extension.so")), "module")
                self.assertTrue(os.access(os.path.join(release, "libexec", "tandrel-desktop-install"), os.X_OK))
                # The tray's symbolic icon, where the app looks for it beside itself.
                self.assertEqual(read(os.path.join(release, "share", "icons", SYMBOLIC_ICON)), read(SYMBOLIC_SOURCE))
                self.check_user_install(release, os.path.join(self.folder, f"home{index}"), exec_program, openers)

    def check_user_install(self, release, home, exec_program, openers):
        env = private_environment(home)
        data = env["XDG_DATA_HOME"]
        # Run as root (as the tests are), the step would also install the
        # polkit action for this folder's root installer, but refuses to: the
        # folder lies in /tmp, which others than root may change. The rest is
        # done all the same.
        as_root = os.geteuid() == 0
        for run in (1, 2):  # running it again changes nothing
            result = subprocess.run([os.path.join(release, "install-desktop-entry.sh")], env=env,
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1 if as_root else 0, result.stderr)
            if as_root:
                self.assertEqual(policy_refusals(result.stderr),
                                 ["/tmp may be changed by others than root; unpack the folder as root into a folder "
                                  "only root may change, such as /opt"])
        self.assertFalse(os.path.exists(os.path.join(env["TANDREL_POLKIT_ACTIONS_DIR"], POLICY_NAME)))

        entry = os.path.join(data, "applications", ENTRY_NAME)
        self.assertEqual(read(entry), entry_text().replace("Exec=tandrel-desktop", "Exec=" + exec_program))
        self.assertEqual(subprocess.run(["desktop-file-validate", entry]).returncode, 0)
        for size in ICON_SIZES:
            icon = os.path.join(data, "icons", "hicolor", size, "apps", "com.tandrel.desktop.png")
            self.assertEqual(png_size(icon), size, icon)
        self.assertIn(f"x-scheme-handler/tandrel={ENTRY_NAME};",
                      read(os.path.join(data, "applications", "mimeinfo.cache")).splitlines())
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tandrel"], env=env,
                               capture_output=True, text=True)
        self.assertEqual(query.stdout.strip(), ENTRY_NAME, query.stderr)
        # The user's choice, which outranks any other handler of the scheme.
        defaults = configparser.ConfigParser(interpolation=None)
        defaults.optionxform = str
        defaults.read(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"))
        self.assertEqual(defaults.get("Default Applications", "x-scheme-handler/tandrel", fallback=None), ENTRY_NAME)

        # The desktop now opens tandrel: links with the folder's executable.
        started_with = os.path.join(release, "started-with")
        for opener in openers:
            if os.path.exists(started_with):
                os.remove(started_with)
            link = "tandrel://open/projects/42"
            opened = subprocess.run([*opener, link], env=dict(env, DISPLAY=":unused"), capture_output=True, text=True)
            self.assertEqual(opened.returncode, 0, f"{opener}: {opened.stderr}")
            # Neither waits for the program it starts.
            deadline = time.monotonic() + 30
            while not (os.path.exists(started_with) and read(started_with).endswith("\n")) \
                    and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(started_with), f"{opener} did not start the folder's executable")
            self.assertEqual(read(started_with), link + "\n", opener)

    def test_PolkitActionOnlyForARootInstallerOnlyRootMayChange(self):
        """As root, the step installs the polkit action only when the root
        installer and every folder above it are root's alone. Each case runs in
        a mount namespace of its own whose /tmp is a tmpfs only root may change
        (the machine's /tmp never is), holding a copy of the release folder."""
        if os.geteuid() != 0:
            self.skipTest("the polkit action is installed as root")
        self.make_release(os.path.join(self.folder, "made"))
        folder = "/tmp/apps/tandrel-desktop-1.2.3"
        helper = folder + "/libexec/tandrel-desktop-install"
        # The release is copied from the working folder, the machine's, which
        # the new /tmp hides; the action written is copied back there.
        script = """
            cd "$1" || exit 90
            mount -t tmpfs -o mode=0755 tandrel-desktop-integration /tmp || exit 90
            mkdir -p /tmp/apps /tmp/home && cp -a made/tandrel-desktop-1.2.3 /tmp/apps/ || exit 90
            eval "$2" || exit 90
            status=0
            /tmp/apps/tandrel-desktop-1.2.3/install-desktop-entry.sh || status=$?
            rm -f written.policy
            if [ -e /tmp/actions/com.tandrel.desktop.install-update.policy ]; then
                cp /tmp/actions/com.tandrel.desktop.install-update.policy written.policy
            fi
            exit $status
        """
        cases = [
            ("a folder only root may change", "true", None),
            ("the installer owned by another user", f"chown nobody {helper}", f"{helper} is not owned by root"),
            ("the installer writable by its group", f"chmod 0775 {helper}", f"{helper} may be changed by others than root"),
            ("the installer a link to a copy only root may change",
             f"mv {helper} /tmp/installer && ln -s /tmp/installer {helper}", f"{helper} is a link"),
            ("its folder writable by others", f"chmod 0757 {folder}/libexec",
             f"{folder}/libexec may be changed by others than root"),
            ("the application folder owned by another user", f"chown nobody {folder}", f"{folder} is not owned by root"),
            ("a shared sticky folder above it", "chmod 1777 /tmp/apps", "/tmp/apps may be changed by others than root"),
        ]
        env = private_environment("/tmp/home")
        env["TANDREL_POLKIT_ACTIONS_DIR"] = "/tmp/actions"
        written = os.path.join(self.folder, "written.policy")
        for name, change, refusal in cases:
            with self.subTest(name):
                result = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh",
                                         self.folder, change], env=env, capture_output=True, text=True)
                if refusal is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(policy_refusals(result.stderr), [])
                    self.assertEqual(policy_action(written), expected_policy_action(helper))
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(policy_refusals(result.stderr),
                                     [refusal + "; unpack the folder as root into a folder only root may change, such as /opt"])
                    self.assertFalse(os.path.exists(written))

    def test_ReleaseFolderWhosePathNoEntryCanNameIsRefused(self):
        release = self.make_release(os.path.join(self.folder, "100%"))
        env = private_environment(os.path.join(self.folder, "home"))
        result = subprocess.run([os.path.join(release, "install-desktop-entry.sh")], env=env,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertFalse(os.path.exists(env["XDG_DATA_HOME"]))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
