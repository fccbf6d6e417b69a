#!/usr/bin/env python3
"""A stand-in for the video service's player over HTTPS on the loopback.

Usage: stub_server.py CERT KEY LOG. Prints "port N" once listening and
appends one line per request to LOG ("GET host path"), so a test sees what
the browser asked for. It serves the iframe API script, the embed page and a
file offered as a download; everything else is 404. It ends when terminated,
or by itself after ten minutes.
"""
import http.server
import os
import ssl
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, body, content_type, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        host = self.headers.get("Host", "")
        with open(LOG, "a") as log:
            log.write("GET %s %s\n" % (host, self.path))
        path = self.path.split("?", 1)[0]
        if path == "/iframe_api":
            with open(os.path.join(HERE, "iframe_api.js"), "rb") as f:
                self.send_body(f.read(), "text/javascript")
        elif path.startswith("/embed/"):
            with open(os.path.join(HERE, "embed.html"), "rb") as f:
                self.send_body(f.read(), "text/html; charset=utf-8")
        elif path == "/download.bin":
            self.send_body(b"not for keeping\n", "application/octet-stream",
                           [("Content-Disposition", "attachment; filename=download.bin")])
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


LOG = os.devnull


def main():
    global LOG
    cert, key, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    time.sleep(600)
    server.shutdown()


if __name__ == "__main__":
    main()
