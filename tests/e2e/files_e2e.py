#!/usr/bin/env python3
"""End-to-end tests of files and words in the service's pages: files dropped
onto the window and pasted into it, the file chooser, and spell checking.

Run through tests/support/in_service_namespace.sh (X11): the service domain
resolves to 127.0.0.1, where the fake service answers HTTPS on port 443 with a
certificate the system trusts, so the app shows real service pages, which the
grant `service-pages` covers. The same domain over plain HTTP on another port
(TANDREL_BASE_URL) is a page the navigation guard admits and the grant does
not cover. The start page finds a session and opens /dashboard, which the
fake service sends on to /test/files (tools/fake_service/files_page.js); that
page reports what reaches it at /test/files/report.

Another X client plays the file manager: tests/support/drag_source.cpp for
drags, xclip for the clipboard. python3-dbusmock plays the desktop's
file-chooser portal on the test's session bus (tests/support/file_chooser_portal.py).
"""

import json
import os
import subprocess
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_e2e import AppFixture, main_loop_answers, wait_for  # noqa: E402

DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
DRAG_SOURCE = os.environ.get("TANDREL_DRAG_SOURCE", "")
SYSTEM_PYTHON3 = os.environ.get("TANDREL_SYSTEM_PYTHON3", "/usr/bin/python3")
PORTAL_TEMPLATE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support",
                               "file_chooser_portal.py")
PORTAL = "org.freedesktop.portal.Desktop"
# Where the drag source's window stands: right of the app's 1400-pixel window.
SOURCE_AT = (1600, 100)
SPELL_OFF = ("[shell] spell checking is off: no dictionary for fr_FR, fr; install one (a hunspell-* package, "
             "such as hunspell-en-us) to turn it on")


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def app_window_origin():
    """The screen position of the app's window (its web view fills it)."""
    found = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tandrel$"],
                                            capture_output=True, text=True).stdout.split())
    if not found:
        return None
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"])


class FilesFixture(AppFixture):
    def start(self, covered=True, environment=None):
        """The app on the files page: a service page over HTTPS (`covered`), or
        the service domain over plain HTTP."""
        common = ("--user-status", "200", "--dashboard-redirect", "/test/files")
        if covered:
            self.service_ = self.service("--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"],
                                         "--tls-key", os.environ["TANDREL_TEST_KEY"], *common)
            self.app_ = self.app(environment=environment)
        else:
            self.service_ = self.service(*common)
            self.app_ = self.app(base_url=f"http://{DOMAIN}:{self.service_.port}", environment=environment)
        ready = wait_for(lambda: self.reports("ready"))
        self.assertTrue(ready, f"the files page did not load; app stderr: {self.app_.stderr_lines()}")
        self.page = ready[0]
        self.origin = app_window_origin()
        self.assertIsNotNone(self.origin, "the app's window is not on screen")
        return self.page

    def all_reports(self):
        return sorted((json.loads(r["body"]) for r in self.service_.requests_for("/test/files/report")),
                      key=lambda report: report["seq"])

    def reports(self, what):
        return [report for report in self.all_reports() if report["what"] == what]

    def reports_up_to(self, what):
        """Every report the page made up to the first of kind `what`, once they have all arrived."""
        def complete():
            reports = self.all_reports()
            marker = next((r for r in reports if r["what"] == what), None)
            if marker is None or [r["seq"] for r in reports if r["seq"] <= marker["seq"]] != list(range(marker["seq"] + 1)):
                return None
            return [r for r in reports if r["seq"] <= marker["seq"]]
        reports = wait_for(complete)
        self.assertTrue(reports, f"no {what} report; reports: {self.all_reports()}; app stderr: {self.app_.stderr_lines()}")
        return reports

    def on_screen(self, place, dx=0, dy=0):
        return str(self.origin[0] + place["x"] + dx), str(self.origin[1] + place["y"] + dy)

    def click_marker(self):
        """A click on the page outside its fields: its report follows every
        report the page made before it."""
        xdotool("mousemove", *self.on_screen({"x": 700, "y": 600}), "click", "1")

    # -- the other X clients ---------------------------------------------
    def drag(self, uris, to, arrived=None):
        """Drags the URIs from another client's window onto the point `to` of
        the page and drops them there; returns what the source heard back.
        `arrived`, when given, tells when the pointer's place has reached the
        page: the drop goes where the last position the app acknowledged was."""
        source = subprocess.Popen([DRAG_SOURCE, str(SOURCE_AT[0]), str(SOURCE_AT[1]), *uris],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.cleanups.append(lambda: (source.kill(), source.wait(), source.stdout.close()))
        self.assertEqual(source.stdout.readline().strip(), "ready")
        xdotool("mousemove", "--sync", str(SOURCE_AT[0] + 50), str(SOURCE_AT[1] + 50), "mousedown", "1")
        # Past GTK's drag threshold, then across to the page in a few steps.
        for x, y in ((SOURCE_AT[0] + 70, SOURCE_AT[1] + 60), (1300, 300), (int(to[0]) + 5, int(to[1]) + 5), to):
            xdotool("mousemove", "--sync", str(x), str(y))
        if arrived:
            # The source sends a place only once the app has answered the last
            # one, and only when the pointer moves: it is nudged until the app
            # has seen the pointer at `to`.
            def nudged():
                for x, y in ((int(to[0]) + 1, int(to[1]) + 1), to):
                    xdotool("mousemove", "--sync", str(x), str(y))
                return arrived()
            self.assertTrue(wait_for(nudged, interval=0.2), f"the drag did not reach {to}: {self.all_reports()}")
        xdotool("mouseup", "1")
        ended = source.stdout.readline().strip()
        source.wait(30)
        return ended

    def own_clipboard(self, data, target):
        """Another X client holds `data` on the clipboard as `target`."""
        path = os.path.join(self.folder, "clipboard")
        with open(path, "wb") as f:
            f.write(data)
        holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", path],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: (holder.kill(), holder.wait()))
        held = wait_for(lambda: target in subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                         capture_output=True, text=True).stdout.split())
        self.assertTrue(held, "xclip does not hold the clipboard")

    def focus_field(self):
        xdotool("mousemove", *self.on_screen(self.page["field"]), "click", "1")
        self.reports_up_to("click")

    def start_portal(self, response, uris=()):
        answers = os.path.join(self.folder, "portal-answers.json")
        with open(answers, "w") as f:
            json.dump({"response": response, "uris": list(uris)}, f)
        log = open(os.path.join(self.folder, "portal.log"), "wb")
        mock = subprocess.Popen([SYSTEM_PYTHON3, "-m", "dbusmock", "--session", "-t", PORTAL_TEMPLATE,
                                 "-p", json.dumps({"answers": answers})], stdout=log, stderr=subprocess.STDOUT)

        def stop():
            mock.terminate()
            mock.wait()
            log.close()
        self.cleanups.append(stop)
        on_bus = wait_for(lambda: subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                                  "--object-path", "/org/freedesktop/DBus", "--method",
                                                  "org.freedesktop.DBus.GetNameOwner", PORTAL],
                                                 capture_output=True).returncode == 0)
        self.assertTrue(on_bus, "the portal mock did not come up")

    def portal_calls(self, method):
        result = subprocess.run(["gdbus", "call", "--session", "--dest", PORTAL, "--object-path",
                                 "/org/freedesktop/portal/desktop", "--method",
                                 "org.freedesktop.DBus.Mock.GetMethodCalls", method],
                                capture_output=True, text=True)
        return result.stdout

    def make_files(self):
        """What a drop holds: a plain file; one with a hostile name (control
        characters, a bidi control) whose path is as long as a path can be
        (4,095 bytes); a path of 4,096 bytes, which no file can have; and a
        folder."""
        plain = os.path.join(self.folder, "photo.png")
        with open(plain, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(992))
        hostile = path_of_length(self.folder, "evil\x1b[31m\n\u202egnp.txt", 4095)
        os.makedirs(os.path.dirname(hostile))
        with open(hostile, "wb") as f:
            f.write(b"seven b")
        too_long = path_of_length(self.folder, "too long", 4096)
        folder = os.path.join(self.folder, "a folder")
        os.makedirs(folder)
        return plain, hostile, too_long, folder


def file_uri(path):
    return "file://" + urllib.parse.quote(os.fsencode(path))


def path_of_length(root, name, total):
    """root/d.../d.../name, `total` bytes long, in folders of at most 200 bytes."""
    need = total - len(os.fsencode(root)) - len(os.fsencode(name)) - 1
    parts = []
    while need > 0:
        length = min(200, need - 1)
        if length < 1:  # one byte left over: the last folder gives one up
            parts[-1] = parts[-1][:-1]
            need += 1
            continue
        parts.append("d" * length)
        need -= length + 1
    return os.path.join(root, *parts, name)


def popup_menus():
    """The menus on screen: viewable windows of the type popup menu."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    menus = []
    for line in tree.splitlines():
        window = line.strip().split(" ", 1)[0]
        if not window.startswith("0x"):
            continue
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True).stdout
        state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind and "IsViewable" in state:
            menus.append(window)
    return menus


class FilesTest(FilesFixture):
    maxDiff = None

    def test_DroppedFilesReachTheServicePage(self):
        """Two files and a folder dropped onto the upload area: the page's
        shell events carry both paths and the position, the area's drop event
        holds both as Files with their names and sizes, and the folder is
        skipped with its line."""
        plain, hostile, too_long, folder = self.make_files()
        page = self.start()
        self.assertTrue(page["listens"], "the service page cannot listen to the shell's events")
        zone = {"x": page["zone"]["x"], "y": page["zone"]["y"]}

        def over_the_zone():
            return [r for r in self.reports("shell-event") if r["payload"]["type"] == "over" and r["payload"]["position"] == zone]
        ended = self.drag([file_uri(plain), file_uri(hostile), file_uri(too_long), file_uri(folder)],
                          self.on_screen(page["zone"]), arrived=over_the_zone)
        self.assertEqual(ended, "drag ended: accepted")
        reports = self.reports_up_to("drop")
        drop = reports[-1]
        self.assertEqual(drop["target"], "zone")
        self.assertEqual([(f["name"], f["size"]) for f in drop["files"]],
                         [("photo.png", 1000), (os.path.basename(hostile), 7)])
        self.assertEqual(drop["files"][0]["type"], "image/png")
        self.assertIn("Files", drop["types"])
        entered = [r for r in reports if r["what"] == "dragenter"]
        self.assertTrue(entered, "the upload area saw no dragenter")
        self.assertIn("Files", entered[0]["types"])
        # The shell's events: enter and drop with both paths, the position in the page's pixels.
        self.click_marker()
        events = [r["payload"] for r in self.reports_up_to("click") if r["what"] == "shell-event"]
        kinds = [event["type"] for event in events]
        self.assertEqual(kinds[0], "enter")
        self.assertEqual(kinds[-1], "drop")
        self.assertNotIn("leave", kinds)
        for event in (events[0], events[-1]):
            self.assertEqual(event["paths"], [plain, hostile])
        # Where the source last told the app the pointer was: the zone, or the
        # point one pixel past it to which drag() nudges the pointer, when the
        # source sent that place and not the last one before the drop.
        self.assertIn(events[-1]["position"], [zone, {"x": zone["x"] + 1, "y": zone["y"] + 1}])
        lines = self.app_.stderr_lines()
        self.assertIn(f"[shell] dropped file skipped: {folder}: it is a folder", lines)
        self.assertIn(f"[shell] dropped file skipped: {too_long}: it cannot be read: File name too long", lines)
        self.assertTrue(self.app_.running())
        self.assertTrue(main_loop_answers())

    def test_DropOnAPageTheGrantDoesNotCoverSendsItNothing(self):
        """The service domain over plain HTTP: the drag is refused, and the
        page gets neither paths nor files nor drag events."""
        plain, _, _, _ = self.make_files()
        page = self.start(covered=False)
        self.assertFalse(page["listens"])
        ended = self.drag([file_uri(plain)], self.on_screen(page["zone"]))
        self.assertEqual(ended, "drag ended: refused")
        self.click_marker()
        reports = self.reports_up_to("click")
        self.assertEqual([r["what"] for r in reports], ["ready", "click"])
        self.assertTrue(self.app_.running())

    def test_PastedImageReachesTheFocusedField(self):
        """A PNG on the clipboard and Ctrl+V in the text field: its paste
        event holds one File of type image/png with the image's size."""
        image = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8
        self.start()
        self.own_clipboard(image, "image/png")
        self.focus_field()
        xdotool("key", "ctrl+v")
        paste = self.reports_up_to("paste")[-1]
        self.assertEqual(paste["files"], [{"name": "image.png", "size": len(image), "type": "image/png"}])
        self.assertTrue(self.app_.running())

    def test_PastedTextStaysText(self):
        """Text on the clipboard is pasted as before: the field gets it, and
        its paste event holds no File."""
        self.start()
        self.own_clipboard("pasted words".encode(), "UTF8_STRING")
        self.focus_field()
        xdotool("key", "ctrl+v")
        paste = self.reports_up_to("paste")[-1]
        self.assertEqual((paste["files"], paste["text"]), ([], "pasted words"))
        value = wait_for(lambda: [r for r in self.reports("input") if "pasted words" in r["value"]])
        self.assertTrue(value, f"the text did not reach the field: {self.all_reports()}")

    def test_PasteOnAPageTheGrantDoesNotCoverGetsNoFile(self):
        """The service domain over plain HTTP: Ctrl+V is WebKit's own, whose
        paste event holds no File."""
        image = b"\x89PNG\r\n\x1a\n" + bytes(64)
        self.start(covered=False)
        self.own_clipboard(image, "image/png")
        self.focus_field()
        xdotool("key", "ctrl+v")
        paste = self.reports_up_to("paste")[-1]
        self.assertEqual(paste["files"], [])

    def test_FileChooserAsksThePortal(self):
        """A click on the file input: one OpenFile call to the portal with the
        input's types and its multiple flag, and the page gets the file."""
        chosen = os.path.join(self.folder, "chosen.txt")
        with open(chosen, "w") as f:
            f.write("twelve bytes")
        self.start_portal(0, [file_uri(chosen)])
        page = self.start()
        xdotool("mousemove", *self.on_screen(page["input"]), "click", "1")
        change = self.reports_up_to("change")[-1]
        self.assertEqual(change["files"], [{"name": "chosen.txt", "size": 12, "type": "text/plain"}])
        calls = self.portal_calls("OpenFile")
        self.assertEqual(calls.count("'handle_token'"), 1, calls)
        for part in ("'multiple': <true>", "(uint32 1, 'image/png'), (1, 'text/plain')", "('All files', [(0, '*')])", "x11:"):
            self.assertIn(part, calls)

    def test_CancelledChoiceLeavesNoFile(self):
        self.start_portal(1)
        page = self.start()
        xdotool("mousemove", *self.on_screen(page["input"]), "click", "1")
        cancel = self.reports_up_to("cancel")[-1]
        self.assertEqual(cancel["files"], [])
        self.assertEqual(self.reports("change"), [])

    def test_MisspeltWordOffersTheRightSpelling(self):
        """"teh" in the text field: the context menu's first entry is the
        suggestion "the", and choosing it corrects the word."""
        page = self.start(environment={"LANG": "en_US.UTF-8", "LANGUAGE": "", "LC_ALL": ""})
        word = {"x": page["field"]["left"] + 22, "y": page["field"]["top"] + 18}
        xdotool("mousemove", *self.on_screen(word), "click", "1")
        self.reports_up_to("click")
        xdotool("click", "3")
        self.assertTrue(wait_for(popup_menus), "no context menu came up")
        xdotool("key", "Down", "Return")
        corrected = wait_for(lambda: [r for r in self.reports("input") if r["value"] == "the"])
        self.assertTrue(corrected, f"the word was not corrected: {self.reports('input')}; "
                                   f"app stderr: {self.app_.stderr_lines()}")

    def test_WithoutADictionaryTheAppSaysSoAndRuns(self):
        page = self.start(environment={"LANG": "fr_FR.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
        self.assertTrue(page)
        self.assertEqual([line for line in self.app_.stderr_lines() if "spell checking" in line], [SPELL_OFF])
        self.assertTrue(self.app_.running())
        self.assertTrue(main_loop_answers())


if __name__ == "__main__":
    unittest.main()
