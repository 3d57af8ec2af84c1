#!/usr/bin/env python3
"""A small HTTPS server for the update tests and benchmarks.

It listens on 127.0.0.1 (on --port, or a port the system picks), writes that
port to --port-file once it accepts connections, and answers each request from
the routes file (re-read for every request, so a test may change the answers
while the server runs), else from the files under --dir. With --log, every
request is appended to that file as one JSON line.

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
  stall            announce the full length, send this many bytes, then send
                   nothing more until the client closes the connection
  drop             close the connection without answering
Requests that no route and no file under --dir answers get 404.
"""

import argparse
import base64
import http.server
import json
import os
import pathlib
import shutil
import ssl
import sys
import threading


def load_routes(path):
    if path is None:
        return {}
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


def file_route(directory, target):
    """A route serving the file that target names under directory, if any."""
    if directory is None:
        return None
    path = target.split("?", 1)[0]
    try:
        candidate = (directory / path.lstrip("/")).resolve()
    except (OSError, ValueError):
        return None
    if candidate != directory and directory not in candidate.parents:
        return None
    if not candidate.is_file():
        return None
    return {"body_file": str(candidate)}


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
        if self.server.log_path is None:
            return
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
            route = file_route(self.server.directory, self.path)
        if route is None:
            route = {"status": 404, "body": "no route for " + self.path}
        if route.get("drop"):
            self.close_connection = True
            return
        status = route.get("status", 302 if "redirect" in route else 200)
        # Whole files are streamed, so large packages never sit in memory.
        streamed = "body_file" in route and "truncate" not in route and "stall" not in route
        body = None if streamed else route_body(route)
        length = os.path.getsize(route["body_file"]) if streamed else len(body)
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
            self.send_header("Content-Length", str(length))
        self.end_headers()
        if not has_body:
            return
        if "truncate" in route:
            self.wfile.write(body[: route["truncate"]])
            self.wfile.flush()
            self.close_connection = True
            return
        if "stall" in route:
            self.wfile.write(body[: route["stall"]])
            self.wfile.flush()
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            self.close_connection = True
            return
        if streamed:
            with open(route["body_file"], "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)
        else:
            self.wfile.write(body)

    do_GET = answer
    do_HEAD = answer
    do_POST = answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes")
    parser.add_argument("--dir")
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--plain", action="store_true", help="serve plain HTTP instead of HTTPS")
    arguments = parser.parse_args()

    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    server.daemon_threads = True
    server.routes_path = arguments.routes
    server.directory = pathlib.Path(arguments.dir).resolve() if arguments.dir else None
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
