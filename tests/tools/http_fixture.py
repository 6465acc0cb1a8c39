#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the download tests, started beside the script.

It binds a free port and writes it to the file "port" in its working directory (the
script's folder), where the script waits for it. Paths it serves:
  /file           a 3,000-byte body (the line "line NNNN" repeated), with its length
  /empty          an empty body
  /redirect       302 to /file
  /missing        404 with a short error page
  /drop           announces 3,000 bytes, sends 1,000 and closes the connection
  /stall          sends half of /file, then waits until the file "release" appears in
                  its working directory (a timer of the script writes it) and sends the
                  rest; when no release comes within 20 s it closes the connection early
It ends by itself after 90 s, and when the test runner ends it.
"""
import http.server
import os
import socketserver
import threading
import time

BODY = "".join(f"line {i:04d}\n" for i in range(300)).encode()  # 300 lines of 10 bytes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_body_headers(self, status, length, kind="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(length))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def do_GET(self):
        path = self.path
        if path == "/file":
            self.send_body_headers(200, len(BODY))
            self.wfile.write(BODY)
        elif path == "/empty":
            self.send_body_headers(200, 0)
        elif path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/file")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/drop":
            self.send_body_headers(200, len(BODY))
            self.wfile.write(BODY[:1000])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/stall":
            self.send_body_headers(200, len(BODY))
            half = len(BODY) // 2
            self.wfile.write(BODY[:half])
            self.wfile.flush()
            deadline = time.monotonic() + 20
            while not os.path.exists("release") and time.monotonic() < deadline:
                time.sleep(0.05)
            if os.path.exists("release"):
                self.wfile.write(BODY[half:])
            self.close_connection = True
        else:
            page = b"<html><body>not here</body></html>"
            self.send_body_headers(404, len(page), "text/html")
            self.wfile.write(page)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Timer(90, server.shutdown).start()
    with open("port.tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace("port.tmp", "port")  # the script never sees a half-written number
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
