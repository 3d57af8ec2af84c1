#!/usr/bin/env python3
"""End-to-end tests of the page-to-host bridge on the default configuration.

Run through tests/support/in_service_namespace.sh: the service domain resolves to 127.0.0.1,
where this test serves HTTPS on port 443 with a certificate the system trusts.
The app runs without TANDREL_BASE_URL, so its start page finds a session at
https://DOMAIN/api/v1/user and opens https://DOMAIN/dashboard, the test page.
Pages report by fetching https://DOMAIN/report?TEXT. A stand-in xdg-open first on
PATH records its arguments.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from app_e2e import json_lines  # noqa: E402

DESKTOP = os.environ.get("TANDREL_DESKTOP", "")
DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
SERVICE = "https://" + DOMAIN
LOCAL_ORIGIN = "tandrel-app://localhost"

REPORT = """
function report(text) {
  return fetch('%s/report?' + encodeURIComponent(text), { mode: 'no-cors', keepalive: true });
}
function outcome(promise) {
  return promise.then(function (v) { return 'ok:' + JSON.stringify(v); }, function (e) { return 'error:' + e; });
}
""" % SERVICE

# Each command a frame of another origin tries; all must be refused.
FRAME_KEYS = ["plugin:app|version", "plugin:shell|open", "plugin:event|listen", "plugin:window|hide",
              "plugin:updater|check"]

FRAME_PAGE = """<!doctype html><script>%s
var keys = %s;
function tryAll(bridge, label) {
  return Promise.all(keys.map(function (key) {
    return outcome(bridge.invoke(key, { path: 'https://example.com/from-frame', event: 'x', handler: 1 }));
  })).then(function (results) { return report(label + '=' + results.join(';')); });
}
var label = location.search ? location.search.slice(1) : 'frame';
tryAll(window.__TANDREL_BRIDGE__, label).then(function () {
  if (label !== 'frame')
    return;
  var blank = document.createElement('iframe');
  document.body.appendChild(blank);
  return tryAll(blank.contentWindow.__TANDREL_BRIDGE__, 'blank');
});
</script><body></body>""" % (REPORT, json.dumps(FRAME_KEYS))

DASHBOARD = """<!doctype html><body>
<a id="web" href="https://example.com/from-span" target="_blank"><span id="inner">inner</span></a>
<a id="mail" href="mailto:someone@example.com" target="_blank">mail</a>
<a id="tel" href="tel:12345" target="_blank">tel</a>
<a id="data" href="data:text/html,hello" target="_blank">data</a>
<a id="blob" target="_blank">blob</a>
<a id="plain" href="%s/landed">plain</a>
<script>%s
var blob = URL.createObjectURL(new Blob(['x'], { type: 'text/plain' }));
document.getElementById('blob').href = blob;
var before = location.href;
Promise.all([
  outcome(window.__TANDREL_LINKS__.open('https://example.com/open-command')),
  outcome(window.__TANDREL_SHELL__.invoke('plugin:updater|check')),
  outcome(window.__TANDREL_SHELL__.invoke('plugin:window|hide')),
  outcome(window.__TANDREL_SHELL__.app.getVersion())
]).then(function (results) {
  return report('calls=' + results.join(';'));
}).then(function () {
  ['inner', 'mail', 'tel', 'data', 'blob'].forEach(function (id) { document.getElementById(id).click(); });
  setTimeout(function () {
    report('after-clicks=' + (location.href === before)).then(function () {
      return window.__TANDREL_DEEP_LINK__.onOpenUrl(function (urls) { report('deep-link=' + JSON.stringify(urls)); });
    }).then(function () { return report('listening'); });
  }, 500);
});
</script>
<iframe src="%s:8443/frame"></iframe>
<iframe sandbox="allow-scripts" src="%s/frame?sandboxed"></iframe>
<iframe src="%s/frame?sandbox-policy"></iframe>
</body>""" % (SERVICE, REPORT, SERVICE, SERVICE, SERVICE)

LANDED = "<!doctype html><script>%s report('landed=' + location.pathname);</script>" % REPORT


class Service:
    """HTTPS on 127.0.0.1, ports 443 and 8443, answering as the service."""

    def __init__(self):
        self.reports = []
        self.lock = threading.Lock()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send(self, status, body, content_type="text/html", extra=()):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            def do_OPTIONS(self):
                self.send(204, "", extra=[("Access-Control-Allow-Origin", LOCAL_ORIGIN),
                                          ("Access-Control-Allow-Credentials", "true"),
                                          ("Access-Control-Allow-Headers", "Accept, Content-Type")])

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/api/v1/user":
                    self.send(200, '{"id": 1}', "application/json",
                              [("Access-Control-Allow-Origin", LOCAL_ORIGIN), ("Access-Control-Allow-Credentials", "true")])
                elif path == "/report":
                    with service.lock:
                        service.reports.append(urllib.parse.unquote(query))
                    self.send(204, "", extra=[("Access-Control-Allow-Origin", "*")])
                elif path == "/dashboard":
                    self.send(200, DASHBOARD)
                elif path == "/frame":
                    # The service's own page, served with a policy that makes its origin opaque.
                    policy = [("Content-Security-Policy", "sandbox allow-scripts")] if query == "sandbox-policy" else []
                    self.send(200, FRAME_PAGE, extra=policy)
                elif path == "/landed":
                    self.send(200, LANDED)
                else:
                    self.send(404, "not here")

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.environ["TANDREL_TEST_CERT"], os.environ["TANDREL_TEST_KEY"])
        # Port 8443 is another origin on the service's own host: the navigation
        # guard lets its frames load, the grants give it nothing.
        self.servers = []
        for port in (443, 8443):
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
            server.socket = context.wrap_socket(server.socket, server_side=True)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)

    def report(self, prefix):
        with self.lock:
            return [r[len(prefix):] for r in self.reports if r.startswith(prefix)]

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


def wait_for(condition, timeout=60.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.1)


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.service = Service()
        bin_dir = os.path.join(self.folder.name, "bin")
        os.makedirs(bin_dir)
        self.opened = os.path.join(self.folder.name, "opened.jsonl")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as stand_in:
            stand_in.write("#!/usr/bin/env python3\nimport json, sys\n"
                           "with open(%r, 'a') as f:\n    f.write(json.dumps(sys.argv[1:]) + '\\n')\n" % self.opened)
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.env = dict(os.environ)
        self.env.pop("TANDREL_BASE_URL", None)
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")
        home = os.path.join(self.folder.name, "home")
        for name, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_CONFIG_HOME", "config")):
            self.env[name] = os.path.join(home, sub)
            os.makedirs(self.env[name], exist_ok=True)
        self.stderr_path = os.path.join(self.folder.name, "app.stderr")
        self.stderr = open(self.stderr_path, "wb")
        self.app = subprocess.Popen([DESKTOP], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=self.stderr)

    def tearDown(self):
        if self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.stderr.close()
        self.service.stop()
        self.folder.cleanup()

    def opened_paths(self):
        return json_lines(self.opened)

    def app_stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_service_pages_frames_links_and_events(self):
        calls = wait_for(lambda: self.service.report("calls="))
        self.assertTrue(calls, "no report from the service page; app stderr: " + self.app_stderr())
        self.assertEqual(calls[0].split(";"), [
            "ok:null",
            "error:Command plugin:updater|check not allowed by ACL",
            "error:Command plugin:window|hide not allowed by ACL",
            'ok:"1.0.0"'])

        # Frames of another origin, the about:blank frames they made, and the service's own
        # pages in a sandboxed frame or under a sandbox policy are refused everything.
        for label in ("frame=", "blank=", "sandboxed=", "sandbox-policy="):
            results = wait_for(lambda: self.service.report(label))
            self.assertTrue(results, label)
            self.assertEqual(results[0].split(";"),
                             ["error:Command %s not allowed by ACL" % key for key in FRAME_KEYS])

        # _blank web, mail and telephone links reach the opener; data: and blob: links do not,
        # and the window stayed on its page.
        self.assertEqual(wait_for(lambda: self.service.report("after-clicks=")), ["true"])
        expected = [["https://example.com/open-command"], ["https://example.com/from-span"],
                    ["mailto:someone@example.com"], ["tel:12345"]]
        wait_for(lambda: len(self.opened_paths()) >= len(expected))
        self.assertEqual(sorted(self.opened_paths()), sorted(expected))

        # A link delivered to the app reaches the page's listener.
        self.assertTrue(wait_for(lambda: self.service.report("listening")))
        subprocess.run([DESKTOP, "tandrel://open/landed"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(wait_for(lambda: self.service.report("deep-link=")), ['["tandrel://open/landed"]'])
        self.assertEqual(wait_for(lambda: self.service.report("landed=")), ["/landed"])
        self.assertEqual(len(self.opened_paths()), len(expected))
        # What the pages sent never reaches standard error.
        self.assertNotIn("from-frame", self.app_stderr())


if __name__ == "__main__":
    unittest.main()
