#!/usr/bin/env python3
"""Captures the raw requests of real HTTP clients as fixtures.

Listens on 127.0.0.1, writes each connection's first request (its head up
to and including the blank line, and a Content-Length body) to the next
name given on the command line, and answers with a tiny page so the client
ends cleanly. Run once by hand (needs curl and chromium, which the tests do not); the
captured files are committed:

  python3 capture_heads.py 8765 curl_http10.bin curl_http11.bin curl_post.bin chromium.bin &
  curl --http1.0 -s http://127.0.0.1:8765/ >/dev/null
  curl --http1.1 -s http://127.0.0.1:8765/ >/dev/null
  curl --http1.1 -s -H 'Content-Type: application/json' -d '{"singer":"Pat"}' \
      http://127.0.0.1:8765/api/requests >/dev/null
  chromium --headless --no-sandbox --dump-dom http://127.0.0.1:8765/ >/dev/null
"""
import socket
import sys

PAGE = b"<html><body>ok</body></html>"
RESPONSE = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n%s" % (len(PAGE), PAGE))


def main():
    port = int(sys.argv[1])
    names = sys.argv[2:]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(4)
    for name in names:
        while True:
            conn, _ = server.accept()
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            if not data:
                conn.close()
                continue  # a speculative connection that sent nothing
            head_length = data.index(b"\r\n\r\n") + 4
            body_length = 0
            for line in data[:head_length].split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    body_length = int(line.split(b":", 1)[1])
            while len(data) < head_length + body_length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            head = data[: head_length + body_length]
            if head.startswith(b"GET /favicon.ico"):
                conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                conn.close()
                continue
            with open(name, "wb") as out:
                out.write(head)
            conn.sendall(RESPONSE)
            conn.close()
            break


if __name__ == "__main__":
    main()
