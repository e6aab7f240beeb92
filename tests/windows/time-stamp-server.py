#!/usr/bin/env python3
"""An RFC 3161 time-stamp server for tests: answers each POSTed time-stamp query with the reply of
`openssl ts -reply -config <config>`, on a free port of the loopback, which it writes into <port file>
once it listens. Each query is counted by a line in <port file>.log.

Usage: time-stamp-server.py <openssl config with a [tsa] section> <port file>
"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as folder:
            query_file, reply_file = os.path.join(folder, "query"), os.path.join(folder, "reply")
            with open(query_file, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True).returncode == 0
            reply = open(reply_file, "rb").read() if made else b""
        with open(port_file + ".log", "a") as log:
            log.write("reply\n" if made else "no reply\n")
        self.send_response(200 if made else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
