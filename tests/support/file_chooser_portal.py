"""A python3-dbusmock template that plays the desktop portal's file chooser
(org.freedesktop.portal.FileChooser, version 3) on the session bus.

OpenFile and SaveFile answer with the request object's path, made from the
caller's name and its handle_token as the portal documents, and then, from
the main loop, emit that object's Response. What they answer is read from
the file named by the template parameter "answers" at each call: JSON
{"response": 0, "uris": ["file:///..."]} (0: chosen, 1: cancelled). The
calls, with their arguments, are in the mock's call log (GetMethodCalls).
"""

import json

import dbus
import dbusmock
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.FileChooser"
SYSTEM_BUS = False
REQUEST_IFACE = "org.freedesktop.portal.Request"


def load(mock, parameters):
    mock.answers_path = parameters.get("answers", "")
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({"version": dbus.UInt32(3)}, signature="sv"))
    # The code runs inside dbusmock's method, whose keyword arguments (`_`)
    # hold the caller's name once the method asks D-Bus for it.
    code = "ret = self.portal_choose(_['sender'], args[2])"
    mock.AddMethods(MAIN_IFACE, [
        ("OpenFile", "ssa{sv}", "o", code),
        ("SaveFile", "ssa{sv}", "o", code),
    ])
    for name in ("OpenFile", "SaveFile"):
        mock.methods[MAIN_IFACE][name][3]._dbus_sender_keyword = "sender"

    def choose(sender, options):
        token = str(options.get("handle_token", "t"))
        path = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
        try:
            with open(mock.answers_path, encoding="utf-8") as f:
                answer = json.load(f)
        except (OSError, ValueError):
            answer = {"response": 2, "uris": []}
        if path not in mock.objects_added:
            mock.AddObject(path, REQUEST_IFACE, {}, [("Close", "", "", "")])
            mock.objects_added.add(path)
        request = dbusmock.get_object(path)

        def respond():
            results = dbus.Dictionary({"uris": dbus.Array(answer.get("uris", []), signature="s")}, signature="sv")
            request.EmitSignal(REQUEST_IFACE, "Response", "ua{sv}", [dbus.UInt32(answer.get("response", 2)), results])
            return False
        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    mock.objects_added = set()
    mock.portal_choose = choose
