#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 until stopped.

  serve_https.py --dir DIR --cert PEM --key PEM [--port N] [--port-file FILE]

Port 0 (the default) lets the system pick one; the port in use is written to
--port-file once the server accepts connections.
"""

import argparse
import functools
import http.server
import os
import ssl


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    arguments = parser.parse_args()

    handler = functools.partial(QuietHandler, directory=arguments.dir)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    if arguments.port_file:
        partial = arguments.port_file + ".partial"
        with open(partial, "w", encoding="utf-8") as f:
            f.write(str(server.server_address[1]))
        os.replace(partial, arguments.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
