# A stand-in for the video service's oEmbed endpoint. Titles by video id:
# a plain reply, one too large, one too slow, a cross-origin redirect (to a
# second server that would answer) and one full of control characters.
# Prints the port it listens on.
import http.server, json, socketserver, sys, threading, time, urllib.parse
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        url = query.get("url", [""])[0]
        vid = url.rsplit("=", 1)[-1]
        if vid == "redirectV01":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/oembed?url=x" % other.server_address[1])
            self.end_headers(); return
        body = {"title": "  The   Big\tSong  "}
        if vid == "controlCh01": body = {"title": "Bad\u0007Ti\u2028tle\u202e!\u0000"}
        if vid == "redirectV01": body = {"title": "followed"}
        data = json.dumps(body).encode()
        if vid == "hugeReply01":
            head = b'{"title": "huge", "pad": "'
            data = head + b"x" * (65537 - len(head) - 2) + b'"}'
        if vid == "slowReply01": time.sleep(6)
        if vid == "laterVid001": time.sleep(1)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
other = Server(("127.0.0.1", 0), Handler)
main = Server(("127.0.0.1", 0), Handler)
threading.Thread(target=other.serve_forever, daemon=True).start()
print(main.server_address[1], flush=True)
main.serve_forever()
