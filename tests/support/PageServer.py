# A loopback web server for the update check's tests. Usage: PageServer.py PORT FOLDER.
# GET /NAME answers FOLDER/NAME with 200; /missing/NAME answers it with 404; /silent never answers (the
# connection is held for at most 120 seconds). Every request's path is appended to FOLDER/requests.log.
import http.server
import os
import sys
import time

FOLDER = sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(FOLDER, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if self.path == "/silent":
            time.sleep(120)
            return
        name = self.path.lstrip("/")
        status = 200
        if name.startswith("missing/"):
            status = 404
            name = name[len("missing/"):]
        try:
            with open(os.path.join(FOLDER, os.path.basename(name)), "rb") as page:
                body = page.read()
        except OSError:
            status, body = 404, b""
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
