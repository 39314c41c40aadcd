#!/usr/bin/env python3
"""Small HTTP server for tests (Python 3 standard library only).

Usage:
    python3 tests/support/http_server.py --bind 127.0.0.X [--port 80] --root DIR [--log FILE]
                                         [--events FILE]

It listens on the given loopback address only, prints "ready" on standard output once it listens, and
appends one line per request to the --log FILE (if given): method, path with query, and the Authorization
header (empty when the request had none), separated by tabs; each line is flushed at once. The paths that
misbehave append what they did to the --events FILE (if given), one line each, tab-separated.

Files under DIR are served with a Content-Length and a content type chosen by extension:
    .htm/.html text/html, .xml text/xml, .zip application/zip, .exe application/octet-stream,
    .msi application/x-ole-storage, anything else application/octet-stream.

Special paths:
    /_/bytes?size=N[&type=MIME][&disposition=VALUE][&nolength=1][&announce=N][&delayms=D][&chunkms=D]
        N bytes of a fixed pattern (byte i is i % 251).
        type         Content-Type (default application/octet-stream)
        disposition  Content-Disposition, sent verbatim
        nolength=1   no Content-Length; the connection closes after the body
        announce=N   sends Content-Length N but only size bytes of body, then closes
        delayms=D    waits D milliseconds before sending the headers
        chunkms=D    waits D milliseconds between 1 KiB blocks of the body
    /_/body?text=TEXT&type=MIME[&disposition=VALUE]
        TEXT (percent-decoded, sent as UTF-8) as the body, with a Content-Length.
    /_/status?code=N
        an empty response with that status code.
    /_/hang
        accepts the request and never answers until the client goes away.
    /_/close
        reads the request and closes the connection without a byte of answer.
Anything else: 404.

The server stops on SIGTERM or SIGINT.
"""

import argparse
import os
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTENT_TYPES = {
    ".htm": "text/html",
    ".html": "text/html",
    ".xml": "text/xml",
    ".zip": "application/zip",
    ".exe": "application/octet-stream",
    ".msi": "application/x-ole-storage",
}

PATTERN = bytes(i % 251 for i in range(251 * 1024))
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "NadrixTestHTTP/1.0"

    def log_message(self, format, *args):  # keep stderr quiet
        pass

    def _record(self):
        log = self.server.log_file
        if log is None:
            return
        auth = self.headers.get("Authorization", "")
        with LOG_LOCK:
            log.write("%s\t%s\t%s\n" % (self.command, self.path, auth))
            log.flush()

    def do_GET(self):
        self._record()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)

        def arg(name, default=None):
            values = query.get(name)
            return values[0] if values else default

        try:
            if url.path == "/_/bytes":
                self._bytes(arg)
            elif url.path == "/_/body":
                self._body(arg)
            elif url.path == "/_/status":
                self.send_response(int(arg("code", "200")))
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif url.path == "/_/hang":
                self._hang()
            elif url.path == "/_/close":
                self.close_connection = True
            else:
                self._file(url.path)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _bytes(self, arg):
        size = int(arg("size", "0"))
        delay = int(arg("delayms", "0"))
        chunk_delay = int(arg("chunkms", "0"))
        if delay:
            time.sleep(delay / 1000.0)
        self.send_response(200)
        self.send_header("Content-Type", arg("type", "application/octet-stream"))
        if arg("disposition") is not None:
            self.send_header("Content-Disposition", arg("disposition"))
        if arg("announce") is not None:
            self.send_header("Content-Length", arg("announce"))
        elif arg("nolength") != "1":
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        block = 1024 if chunk_delay else len(PATTERN)
        sent = 0
        while sent < size:
            n = min(block, size - sent)
            start = sent % 251
            self.wfile.write(PATTERN[start:start + n])
            sent += n
            if chunk_delay and sent < size:
                self.wfile.flush()
                time.sleep(chunk_delay / 1000.0)
        self.wfile.flush()
        self.close_connection = True

    def _body(self, arg):
        data = arg("text", "").encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", arg("type", "text/plain"))
        if arg("disposition") is not None:
            self.send_header("Content-Disposition", arg("disposition"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _hang(self):
        # Wait until the client closes its side (recv returns empty) or the server stops.
        self.connection.settimeout(0.5)
        while not self.server.stopping:
            try:
                if not self.connection.recv(4096):
                    return
            except TimeoutError:
                continue
            except OSError:
                return

    def _file(self, path):
        root = self.server.root
        rel = urllib.parse.unquote(path).lstrip("/")
        full = os.path.realpath(os.path.join(root, rel))
        if not (full == root or full.startswith(root + os.sep)) or not os.path.isfile(full):
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        ext = os.path.splitext(full)[1].lower()
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Type", CONTENT_TYPES.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(full, "rb") as f:
            while True:
                data = f.read(1 << 20)
                if not data:
                    break
                self.wfile.write(data)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="HTTP server for tests")
    parser.add_argument("--bind", required=True, help="loopback address to listen on")
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--log", help="file to append one line per request to")
    parser.add_argument("--events", help="file to append what the misbehaving paths did to")
    args = parser.parse_args()

    if not args.bind.startswith("127."):
        sys.exit("http_server.py binds loopback addresses only")

    server = Server((args.bind, args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.stopping = False
    server.log_file = open(args.log, "a", encoding="utf-8") if args.log else None
    server.event_file = open(args.events, "a", encoding="utf-8") if args.events else None

    def stop(signum, frame):
        server.stopping = True
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # One write: the starter closes its end of the pipe as soon as it has read the word, and a second write
    # (print's line end, or a flush at exit) would then end this server with a broken pipe.
    os.write(1, b"ready\n")
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    if server.log_file:
        server.log_file.close()


if __name__ == "__main__":
    main()
