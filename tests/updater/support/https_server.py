#!/usr/bin/env python3
"""A small HTTPS server for the updater tests.

It listens on 127.0.0.1 on a port the system picks, writes that port to
--port-file once it accepts connections, and answers each request from the
routes file (re-read for every request, so a test may change the answers while
the server runs). Every request is appended to --log as one JSON line.

Routes file: a JSON object whose keys are request targets. A request is matched
by its whole target (path and query) first, then by its path alone, then by "*".
Each value is an object with these optional members:
  status           the status code (default 200, or 302 with "redirect")
  headers          an object of extra response headers
  body             the body as text
  body_base64      the body as base64
  body_file        a file whose content is the body
  redirect         a Location to redirect to
  omit_length      send no Content-Length and end the body by closing
  truncate         announce the full length but close after this many bytes
  drop             close the connection without answering
Unmatched requests get 404.
"""

import argparse
import base64
import http.server
import json
import os
import ssl
import sys
import threading


def load_routes(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def find_route(routes, target):
    path = target.split("?", 1)[0]
    for key in (target, path, "*"):
        if key in routes:
            return routes[key]
    return None


def route_body(route):
    if "body_file" in route:
        with open(route["body_file"], "rb") as f:
            return f.read()
    if "body_base64" in route:
        return base64.b64decode(route["body_base64"])
    return route.get("body", "").encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()

    def log_message(self, format, *args):
        pass  # the JSON log is the record

    def record(self):
        entry = {
            "method": self.command,
            "target": self.path,
            "headers": {name.lower(): value for name, value in self.headers.items()},
        }
        with Handler.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self):
        self.record()
        route = find_route(load_routes(self.server.routes_path), self.path)
        if route is None:
            route = {"status": 404, "body": "no route for " + self.path}
        if route.get("drop"):
            self.close_connection = True
            return
        status = route.get("status", 302 if "redirect" in route else 200)
        body = route_body(route)
        self.send_response(status)
        if "redirect" in route:
            self.send_header("Location", route["redirect"])
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        has_body = status not in (204, 304) and self.command != "HEAD"
        if route.get("omit_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        elif has_body:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not has_body:
            return
        if "truncate" in route:
            self.wfile.write(body[: route["truncate"]])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)

    do_GET = answer
    do_HEAD = answer
    do_POST = answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--plain", action="store_true", help="serve plain HTTP instead of HTTPS")
    arguments = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = arguments.routes
    server.log_path = arguments.log
    if not arguments.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.cert, arguments.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    # Written under another name and renamed, so a reader never sees half a number.
    temporary = arguments.port_file + ".partial"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, arguments.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
