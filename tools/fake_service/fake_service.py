#!/usr/bin/env python3
"""A small stand-in for the Tandrel service, for running the desktop app offline.

Serves /login and /register (forms that start a cookie session), /dashboard and
/api/v1/user (200 with the user as JSON for a valid session, 401 otherwise), with
the CORS headers the app's local start page needs. Test knobs:

  --port 0              pick a free port and print "listening on http://127.0.0.1:<port>"
  --user-status S       answer /api/v1/user with S (200, 401, ...) whatever the session
  --delay-user-ms N     wait N ms before answering /api/v1/user
  --request-log FILE    one JSON line per request (method, path, headers); "-" for stdout
  --other-origin URL    the foreign origin that the /test/ pages frame or visit
  --dashboard-redirect P   send /dashboard on to path P (one of the test pages)
  --any-page            answer / and unknown paths with a 200 page that, once loaded, fetches
                        /test/shown?<its path and query, URI-encoded>: which page a window shows
  --tls-cert FILE --tls-key FILE   serve HTTPS with this certificate (PEM) and key

Test pages (each pings /test/still-here a moment after trying to leave, which
shows that it is still the page on screen):
  /test/frame-other-origin    a page with a frame from the other origin
  /test/link-other-origin     a page that follows a link to the other origin
  /test/elsewhere             what the other origin would serve
  /test/idle                  an idle service page: a clock that a one-second setInterval updates;
                              it fetches /test/visibility?<document.visibilityState>&ticks=<clock
                              updates so far>&at=<the page's own clock, ms> once loaded and at
                              each change of visibility
  /test/framed?n=N[&to=M]     a page with two frames of this origin (/test/frame?n=N&i=0 and 1);
                              once it and its frames have loaded, it and each frame call the
                              host (a listener and the version, where the bridge lets them),
                              then it fetches /test/loaded?<its query>&host=answered (or refused)
                              and, while N < M, moves on
                              to /test/framed?n=N+1&to=M
  /test/files                 an upload area, a text field holding "teh" and a file input
                              (files_page.js beside this file), for dropped, pasted and chosen
                              files and spell checking; it POSTs what reaches them as JSON to
                              /test/files/report, whose bodies the request log keeps ("body")
  /test/all-commands?keys=K1,K2,...   a service page that calls each host command named
                              (all_commands.js beside this file) and reports each outcome at
                              /test/answer?key=K&outcome=ok|error&text=T, then fetches
                              /test/all-commands/done
  /test/keys[?cancel=ctrl-f]  text to find ("apple" three times); reports each key it gets at
                              /test/key?<key>&prevented=..., and itself at /test/shown once loaded;
                              with cancel=ctrl-f it cancels Ctrl+F
  /test/whole-link?to=P       one link to P that covers the window
  /test/file?name=N           a download named N
  /test/menus                 a link on the left, an image (/test/picture.png) on the right
  /test/devices?kind=K        asks for the microphone, the camera, both or the position (K:
                              microphone, camera, both, geolocation) once loaded; reports /test/devices/answer?kind=K&outcome=
                              granted:<track kinds>|refused:<error>|unavailable
  /test/clipboard             reads the clipboard on a click; reports /test/clipboard/answer?outcome=
                              read:<text>|refused:<error>|unavailable
  /test/framing?src=URL       a page that shows URL in a frame
  /test/notifications         a service page that uses the Notification API as the test tells it
                              (notifications.js beside this file): it reports its permission, then
                              takes commands from /test/next-command, which answers with the next
                              command a test POSTed to /test/command (a JSON object), holding the
                              request up to 20 s for one (204 if none came)
Run:  python3 tools/fake_service/fake_service.py --port 8787
"""

import argparse
import html
import http.cookies
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import struct
import time
import urllib.parse
import zlib

LOCAL_ORIGIN = "tandrel-app://localhost"
SESSION_COOKIE = "tandrel_session"
SESSION_SECONDS = 86400


class Service:
    def __init__(self, options):
        self.options = options
        self.sessions = {}  # token -> user
        self.lock = threading.Lock()
        self.log_file = None
        # Commands for the notification page, in order, and the condition it waits on.
        self.commands = []
        self.command_posted = threading.Condition(self.lock)
        if options.request_log == "-":
            self.log_file = sys.stdout
        elif options.request_log:
            self.log_file = open(options.request_log, "a", buffering=1, encoding="utf-8")

    def log(self, method, path, headers, body=None):
        if not self.log_file:
            return
        record = {"time": time.time(), "method": method, "path": path, "headers": dict(headers.items())}
        if body is not None:
            record["body"] = body
        with self.lock:
            self.log_file.write(json.dumps(record) + "\n")
            self.log_file.flush()

    def start_session(self, email):
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.sessions[token] = {"id": len(self.sessions) + 1, "email": email, "name": email.split("@")[0] or "user"}
        return token

    def user_for(self, cookie_header):
        if not cookie_header:
            return None
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(cookie_header)
        except http.cookies.CookieError:
            return None
        morsel = cookies.get(SESSION_COOKIE)
        if not morsel:
            return None
        with self.lock:
            return self.sessions.get(morsel.value)

    def post_command(self, command):
        with self.command_posted:
            self.commands.append(command)
            self.command_posted.notify_all()

    def next_command(self, timeout):
        with self.command_posted:
            self.command_posted.wait_for(lambda: self.commands, timeout)
            return self.commands.pop(0) if self.commands else None

    def end_session(self, cookie_header):
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(cookie_header or "")
        except http.cookies.CookieError:
            return
        morsel = cookies.get(SESSION_COOKIE)
        if morsel:
            with self.lock:
                self.sessions.pop(morsel.value, None)


PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{title} - Tandrel (fake service)</title>
<style>
body {{ background: #0a0a1a; color: #e2e8f0; font-family: sans-serif; display: flex; align-items: center;
       justify-content: center; height: 100vh; margin: 0; }}
main {{ width: 320px; }} h1 {{ color: #f59e0b; }} a {{ color: #a5b4fc; }}
input, button {{ display: block; width: 100%; margin: 8px 0; padding: 10px; border-radius: 10px; border: 0;
                 box-sizing: border-box; }}
button {{ background: #ea580c; color: white; font-weight: 600; }}
iframe {{ width: 320px; height: 120px; border: 1px solid #475569; }}
</style></head>
<body><main><h1>{title}</h1>{body}</main></body></html>
"""


def make_handler(service):
    options = service.options

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "TandrelFake/1.0"

        def log_message(self, format, *args):  # the request log replaces the default one
            pass

        # -- answers -------------------------------------------------------
        def cors_headers(self):
            origin = self.headers.get("Origin")
            if origin == LOCAL_ORIGIN:
                self.send_header("Access-Control-Allow-Origin", origin)
                self.send_header("Access-Control-Allow-Credentials", "true")
            self.send_header("Vary", "Origin")

        def answer(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
            if isinstance(body, str):
                body = body.encode("utf-8")
            self.send_response(status)
            self.cors_headers()
            for name, value in headers:
                self.send_header(name, value)
            if body or status not in (204, 304):
                self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def page(self, title, body, status=200, headers=()):
            self.answer(status, PAGE.format(title=html.escape(title), body=body), headers=headers)

        def redirect(self, location, headers=()):
            self.answer(303, "", headers=(("Location", location),) + tuple(headers))

        def json(self, status, value):
            self.answer(status, json.dumps(value), content_type="application/json")

        # -- requests ------------------------------------------------------
        def read_form(self):
            length = int(self.headers.get("Content-Length") or 0)
            data = self.rfile.read(length).decode("utf-8", "replace") if length else ""
            return {key: values[0] for key, values in urllib.parse.parse_qs(data).items()}

        def route(self):
            path = urllib.parse.urlsplit(self.path).path
            if path == "/test/files/report" and self.command == "POST":
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
                service.log(self.command, self.path, self.headers, body)
                self.answer(204)
                return
            service.log(self.command, self.path, self.headers)
            user = service.user_for(self.headers.get("Cookie"))

            if self.command == "OPTIONS":
                self.send_response(204)
                self.cors_headers()
                self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
                self.send_header("Access-Control-Allow-Headers", "Accept, Content-Type")
                self.send_header("Access-Control-Max-Age", "600")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            if path == "/api/v1/user":
                if options.delay_user_ms:
                    time.sleep(options.delay_user_ms / 1000)
                status = options.user_status or (200 if user else 401)
                if 200 <= status <= 299:
                    self.json(status, user or {"id": 1, "email": "test@example.com", "name": "test"})
                else:
                    self.json(status, {"error": "unauthenticated"})
                return

            if path in ("/login", "/register"):
                title = "Log In" if path == "/login" else "Create Account"
                if self.command == "POST":
                    form = self.read_form()
                    token = service.start_session(form.get("email", ""))
                    cookie = session_cookie(token, options)
                    self.redirect("/dashboard", headers=(("Set-Cookie", cookie),))
                    return
                other = ('<p>No account? <a href="/register">Create one</a></p>' if path == "/login"
                         else '<p>Have an account? <a href="/login">Log in</a></p>')
                self.page(title, f'<form method="post" action="{path}">'
                                 '<input name="email" type="email" placeholder="Email" required>'
                                 '<input name="password" type="password" placeholder="Password" required>'
                                 f'<button type="submit">{html.escape(title)}</button></form>{other}')
                return

            if path == "/logout":
                service.end_session(self.headers.get("Cookie"))
                self.redirect("/login", headers=(("Set-Cookie", session_cookie("", options, max_age=0)),))
                return

            if path == "/dashboard" and options.dashboard_redirect:
                self.redirect(options.dashboard_redirect)
                return

            if path == "/dashboard":
                name = html.escape(user["name"]) if user else "guest"
                self.page("Dashboard", f"<p>Signed in as {name}.</p><p><a href=\"/logout\">Log out</a></p>")
                return

            if path == "/test/frame-other-origin":
                target = html.escape(options.other_origin + "/test/elsewhere")
                self.page("Frame", f'<iframe src="{target}"></iframe>{still_here_script()}')
                return

            if path == "/test/link-other-origin":
                target = html.escape(options.other_origin + "/test/elsewhere")
                self.page("Link", f'<a id="away" href="{target}">elsewhere</a>'
                                  "<script>document.getElementById('away').click();</script>"
                                  f"{still_here_script()}")
                return

            if path == "/test/idle":
                self.page("Idle", '<p>It is <span id="clock"></span>.</p>' + IDLE_SCRIPT)
                return

            if path in ("/test/framed", "/test/frame"):
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                number = html.escape(query.get("n", ["0"])[0])
                if path == "/test/frame":
                    self.page("Frame", f"<p>frame {html.escape(query.get('i', ['0'])[0])} of page {number}</p>"
                                       + FRAME_SCRIPT)
                else:
                    frames = "".join(f'<iframe src="/test/frame?n={number}&amp;i={i}"></iframe>' for i in range(2))
                    self.page("Framed", frames + LOADED_SCRIPT)
                return

            if path == "/test/all-commands":
                self.page("All commands", "<script>" + ALL_COMMANDS_SCRIPT + "</script>")
                return

            if path == "/test/files":
                self.answer(200, FILES_PAGE)
                return

            if path == "/test/framing":
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                source = html.escape(query.get("src", ["about:blank"])[0])
                self.page("Framing", f'<iframe src="{source}" style="width: 600px; height: 300px"></iframe>')
                return

            if path == "/test/notifications":
                self.page("Notifications", "<script>" + NOTIFICATIONS_SCRIPT + "</script>")
                return

            if path == "/test/command" and self.command == "POST":
                length = int(self.headers.get("Content-Length") or 0)
                try:
                    command = json.loads(self.rfile.read(length) or b"null")
                except ValueError:
                    command = None
                if not isinstance(command, dict):
                    self.answer(400, "a command is a JSON object")
                    return
                service.post_command(command)
                self.answer(204)
                return

            if path == "/test/next-command":
                command = service.next_command(timeout=20)
                if command is None:
                    self.answer(204)
                else:
                    self.json(200, command)
                return

            if path in ("/test/loaded", "/test/visibility", "/test/answer", "/test/all-commands/done",
                        "/test/notification-state", "/test/notification-event", "/test/notification-time"):
                self.answer(204)
                return

            if path in ("/test/elsewhere", "/test/still-here"):
                self.page("Elsewhere", "<p>You should not see this page.</p>" if path == "/test/elsewhere" else "")
                return

            if path == "/test/keys":
                # Text to find, and a page that reports the keys it gets; with
                # ?cancel=ctrl-f it keeps Ctrl+F for itself, as an editor would.
                cancel = "cancel=ctrl-f" in urllib.parse.urlsplit(self.path).query
                self.page("Keys", "<p>apple pie, Apple juice and APPLE cider; banana bread.</p>"
                                  + keys_script(cancel))
                return

            if path == "/test/whole-link":
                # One link that covers the window, so any click follows it.
                target = html.escape(urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get(
                    "to", ["/test/after"])[0])
                self.page("Link", f'<a id="whole" href="{target}" style="position: fixed; inset: 0;">follow</a>'
                                  + shown_script())
                return

            if path == "/test/menus":
                # A link on the left half, an image on the right half.
                self.page("Menus", '<a href="/test/after" style="position: fixed; left: 0; top: 0; width: 40%;'
                                   ' height: 100%; display: block;">a link</a>'
                                   '<img src="/test/picture.png" alt="a picture" style="position: fixed; right: 0;'
                                   ' top: 0; width: 40%; height: 100%;">' + shown_script())
                return

            if path == "/test/file":
                # A file the page offers for download, under the name in ?name=.
                name = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("name", ["file.txt"])[0]
                quoted = urllib.parse.quote(name)
                self.answer(200, "the file's content\n", content_type="application/octet-stream",
                            headers=(("Content-Disposition", f"attachment; filename*=UTF-8''{quoted}"),))
                return

            if path == "/test/picture.png":
                self.answer(200, PICTURE, content_type="image/png")
                return

            if path == "/test/devices":
                # Asks for the devices in ?kind= (microphone, camera or both) once
                # loaded, and reports what it got at /test/devices/answer.
                self.page("Devices", "<p>A voice prompt.</p>" + DEVICES_SCRIPT)
                return

            if path == "/test/clipboard":
                # Reads the clipboard on a click anywhere, and reports what it read.
                self.page("Clipboard", '<div style="position: fixed; inset: 0;">click to paste</div>'
                                       + CLIPBOARD_SCRIPT)
                return

            if path in ("/test/key", "/test/devices/answer", "/test/clipboard/answer"):
                self.answer(204)
                return

            if options.any_page:
                if path == "/test/shown":
                    self.answer(204)
                else:
                    self.page("Page", f"<p>{html.escape(self.path)}</p>{shown_script()}")
                return

            if path == "/":
                self.redirect("/dashboard" if user else "/login")
                return

            self.page("Not found", "<p>Nothing here.</p>", status=404)

        def do_GET(self):
            self.route()

        def do_HEAD(self):
            self.route()

        def do_POST(self):
            self.route()

        def do_OPTIONS(self):
            self.route()

    return Handler


# A page that sits open all day still does a little: a clock, once a second.
IDLE_SCRIPT = ("<script>var ticks = 0;"
               " function tick() { document.getElementById('clock').textContent = new Date().toLocaleTimeString(); ticks++; }"
               " tick(); setInterval(tick, 1000);"
               " function visibility() { fetch('/test/visibility?' + document.visibilityState + '&ticks=' + ticks"
               " + '&at=' + Math.round(performance.now())); }"
               " addEventListener('load', visibility); document.addEventListener('visibilitychange', visibility);</script>")

# A service page that uses the host as pages do: it listens for an event and
# asks for the version, whether or not the bridge admits it. The load event
# waits for the frames too.
LOADED_SCRIPT = """<script>addEventListener('load', function () {
  var shell = window.__TANDREL_SHELL__;
  var calls = shell ? Promise.all([shell.event.listen('page-event', function () {}), shell.app.getVersion()])
                    : Promise.reject('no bridge');
  calls.then(function () { return 'answered'; }, function () { return 'refused'; }).then(function (host) {
    return fetch('/test/loaded' + location.search + '&host=' + host);
  }).then(function () {
    var query = new URLSearchParams(location.search), n = Number(query.get('n')), to = Number(query.get('to'));
    if (to > n)
      location.href = '/test/framed?n=' + (n + 1) + '&to=' + to;
  });
});</script>"""

FRAME_SCRIPT = ("<script>var bridge = window.__TANDREL_BRIDGE__;"
                " if (bridge) bridge.invoke('plugin:app|version').catch(function () {});</script>")


# The pages that call every command they are given, and that use the
# Notification API, each kept in a file of its own.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "all_commands.js"), encoding="utf-8") as _script:
    ALL_COMMANDS_SCRIPT = _script.read()
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "notifications.js"), encoding="utf-8") as _script:
    NOTIFICATIONS_SCRIPT = _script.read()


# Fixed places at the top left, clear of the window's edges; the text field
# holds a misspelt word for the spell checker.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "files_page.js"), encoding="utf-8") as _script:
    FILES_PAGE = ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Files</title></head>"
                  "<body style=\"margin: 0; font: 16px sans-serif\">"
                  "<div id=\"zone\" style=\"position: absolute; left: 40px; top: 40px; width: 400px; height: 200px;"
                  " background: #ddd\">Drop files here</div>"
                  "<textarea id=\"field\" spellcheck=\"true\" style=\"position: absolute; left: 40px; top: 300px;"
                  " width: 400px; height: 100px; font-size: 24px\">teh</textarea>"
                  "<input id=\"input\" type=\"file\" multiple accept=\"image/png,text/plain\""
                  " style=\"position: absolute; left: 40px; top: 460px; width: 300px; height: 40px\">"
                  "<script>" + _script.read() + "</script></body></html>")


def session_cookie(token, options, max_age=SESSION_SECONDS):
    """The session cookie as a real service sends it: kept across restarts for
    max_age seconds, out of reach of page scripts, not sent with other sites'
    requests, and over HTTPS only where the service speaks HTTPS."""
    secure = "; Secure" if options.tls_cert else ""
    return f"{SESSION_COOKIE}={token}; Path=/; Max-Age={max_age}; HttpOnly; SameSite=Lax{secure}"


def keys_script(cancel_find):
    # The report of a key that reloads the page is sent as the reload starts:
    # keepalive lets it outlive the page that sent it.
    cancel = ("if (event.ctrlKey && event.key.toLowerCase() === 'f') event.preventDefault();" if cancel_find else "")
    return ("<script>addEventListener('keydown', function (event) {" + cancel +
            " fetch('/test/key?' + encodeURIComponent((event.ctrlKey ? 'ctrl+' : '') + event.key)"
            " + '&prevented=' + event.defaultPrevented, {keepalive: true}); });"
            " addEventListener('load', function () {"
            " fetch('/test/shown?' + encodeURIComponent(location.pathname + location.search)); });</script>")


# What a service page that takes voice prompts does: it asks for the devices
# as soon as it has loaded.
DEVICES_SCRIPT = """<script>addEventListener('load', function () {
  var kind = new URLSearchParams(location.search).get('kind') || 'microphone';
  function report(outcome) { fetch('/test/devices/answer?kind=' + kind + '&outcome=' + encodeURIComponent(outcome)); }
  if (kind === 'geolocation') {
    navigator.geolocation.getCurrentPosition(function () { report('granted:position'); },
                                             function (error) { report('refused:' + error.code); });
    return;
  }
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) { report('unavailable'); return; }
  navigator.mediaDevices.getUserMedia({ audio: kind !== 'camera', video: kind !== 'microphone' }).then(function (stream) {
    report('granted:' + stream.getTracks().map(function (track) { return track.kind; }).sort().join(','));
    stream.getTracks().forEach(function (track) { track.stop(); });
  }, function (error) { report('refused:' + error.name); });
});</script>"""

CLIPBOARD_SCRIPT = """<script>addEventListener('click', function () {
  function report(outcome) { fetch('/test/clipboard/answer?outcome=' + encodeURIComponent(outcome)); }
  if (!navigator.clipboard) { report('unavailable'); return; }
  navigator.clipboard.readText().then(function (text) { report('read:' + text); },
                                      function (error) { report('refused:' + error.name); });
});
addEventListener('load', function () { fetch('/test/shown?' + encodeURIComponent(location.pathname)); });</script>"""


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PICTURE = png(64, 48, (245, 158, 11))


def still_here_script():
    # Fetching from a page that the app has left would not happen.
    return "<script>setTimeout(function () { fetch('/test/still-here'); }, 1500);</script>"


def shown_script():
    return ("<script>addEventListener('load', function () {"
            " fetch('/test/shown?' + encodeURIComponent(location.pathname + location.search)); });</script>")


def main(argv=None):
    parser = argparse.ArgumentParser(description="A local stand-in for the Tandrel service.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8787)
    parser.add_argument("--user-status", type=int, default=0,
                        help="answer /api/v1/user with this status whatever the session")
    parser.add_argument("--delay-user-ms", type=int, default=0)
    parser.add_argument("--request-log", default="")
    parser.add_argument("--other-origin", default="",
                        help="origin the /test/ pages try to reach (default: http://localhost:<port>)")
    parser.add_argument("--dashboard-redirect", default="", help="send /dashboard on to this path")
    parser.add_argument("--any-page", action="store_true",
                        help="answer / and unknown paths with a page that reports itself at /test/shown")
    parser.add_argument("--tls-cert", default="", help="serve HTTPS with this certificate (PEM)")
    parser.add_argument("--tls-key", default="", help="the certificate's key (PEM)")
    options = parser.parse_args(argv)

    service = Service(options)
    server = http.server.ThreadingHTTPServer((options.host, options.port), make_handler(service))
    server.daemon_threads = True
    scheme = "http"
    if options.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls_cert, options.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    port = server.server_address[1]
    if not options.other_origin:
        options.other_origin = f"{scheme}://localhost:{port}"
    print(f"listening on {scheme}://{options.host}:{port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
