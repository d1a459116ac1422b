#!/usr/bin/python3
"""A stand-in for the market-data token endpoint, on 127.0.0.1 over TLS.

usage: token_server.py CERT_DIR      (uses CERT_DIR/server.pem and server.key)
Prints "PORT PID" on its first line, then serves until killed (at most 120 s).
The first path segment picks the behaviour; the rest must be /v1.0/dorvi/auth/sdk-token:
  /ok        200, gzip body {"token": "tok-" + payload}   (415 without a JSON content type,
             400 when the body is not {"payload": <string>}, 406 when gzip is not accepted)
  /status401 401 with a JSON body
  /notjson   200, a body that is not JSON
  /notoken   200, {"tokn": "x"}
  /numtoken  200, {"token": 5}
  /slow      answers after 60 s
"""
import gzip
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATH = "/v1.0/dorvi/auth/sdk-token"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, gz=False):
        data = body.encode() if isinstance(body, str) else body
        if gz:
            data = gzip.compress(data)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        if gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        mode, _, rest = self.path[1:].partition("/")
        if "/" + rest != PATH:
            return self.reply(404, '{"error":"no such path"}')
        if mode == "ok":
            if self.headers.get("Content-Type") != "application/json":
                return self.reply(415, '{"error":"content type"}')
            try:
                payload = json.loads(raw)["payload"]
                assert isinstance(payload, str)
            except Exception:
                return self.reply(400, '{"error":"body"}')
            if "gzip" not in self.headers.get("Accept-Encoding", ""):
                return self.reply(406, '{"error":"gzip"}')
            return self.reply(200, json.dumps({"token": "tok-" + payload, "expires": 3600}), gz=True)
        if mode == "status401":
            return self.reply(401, '{"error":"unauthorized"}')
        if mode == "notjson":
            return self.reply(200, "<html>maintenance</html>")
        if mode == "notoken":
            return self.reply(200, '{"tokn":"x"}')
        if mode == "numtoken":
            return self.reply(200, '{"token":5}')
        if mode == "slow":
            time.sleep(60)
            return self.reply(200, '{"token":"late"}')
        return self.reply(404, '{"error":"no such mode"}')


def main(cert_dir):
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(cert_dir, "server.pem"), os.path.join(cert_dir, "server.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Timer(120, lambda: os._exit(0)).start()
    print(server.server_address[1], os.getpid(), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1])
