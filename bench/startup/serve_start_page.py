"""Serves the start page over HTTP with the same policy the app's local scheme sends,
so that other browsers can load the same page the same way."""
import base64
import hashlib
import http.server
import re
import sys

page_path, csp, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
nonce = "1234567890"
html = open(page_path, encoding="utf-8").read()
script = re.search(r"<script>(.*?)</script>", html, re.S).group(1)
digest = base64.b64encode(hashlib.sha256(script.encode()).digest()).decode()
html = html.replace("__SHELL_STYLE_NONCE__", nonce)

directives = []
for part in csp.rstrip(";").split(";"):
    words = part.strip().split(" ")
    if words[0] == "script-src":
        words.append(f"'sha256-{digest}'")
    if words[0] == "style-src":
        words.append(f"'nonce-{nonce}'")
    directives.append(" ".join(words))
policy = "; ".join(directives)
body = html.encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Security-Policy", policy)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# Port 0: the system picks one, which the first line names.
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print(f"listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
