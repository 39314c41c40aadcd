#!/usr/bin/env python3
"""Small HTTP server for tests (Python 3 standard library only).

Usage:
    python3 tests/support/http_server.py --bind 127.0.0.X [--port 80] --root DIR [--log FILE]
                                         [--events FILE] [--parent PID]

It listens on the given loopback address only, prints "ready" on standard output once it listens, and
appends one line per request to the --log FILE (if given): method, path with query, and the Authorization
header (empty when the request had none), separated by tabs; each line is flushed at once. The paths that
misbehave append what they did to the --events FILE (if given), one line each, tab-separated.

A path that names a folder serves the folder's "index.htm". Files under DIR are served with a Content-Length
and a content type chosen by extension:
    .htm/.html text/html, .xml text/xml, .zip application/zip, .exe application/octet-stream,
    .msi application/x-ole-storage, anything else application/octet-stream.

Special paths:
    /_/bytes?size=N[&type=MIME][&disposition=VALUE][&nolength=1][&announce=N][&delayms=D][&chunkms=D]
             [&block=B][&chunked=1]
        N bytes of a fixed pattern (byte i is i % 251).
        type         Content-Type (default application/octet-stream)
        disposition  Content-Disposition, sent verbatim
        nolength=1   no Content-Length; the connection closes after the body
        announce=N   sends Content-Length N but only size bytes of body, then closes
        delayms=D    waits D milliseconds before sending the headers
        chunkms=D    waits D milliseconds between blocks of the body (1 KiB blocks unless block=B); the
                     event "bytes<TAB>sent=K<TAB>complete" or "...<TAB>client-gone" says how far it came
        chunked=1    an HTTP/1.1 response with the body in chunked transfer coding (one chunk per block,
                     with a chunk extension on the first), and no Content-Length
        reset=1      after the body, resets the connection (RST) instead of closing it
    /_/body?text=TEXT&type=MIME[&disposition=VALUE]
        TEXT (percent-decoded, sent as UTF-8) as the body, with a Content-Length.
    /_/status?code=N
        an empty response with that status code.
    /_/hang
        accepts the request and never answers until the client goes away.
    /_/close
        reads the request and closes the connection without a byte of answer.
    /_/nul?in=type|disposition|status[&close=1]
        a response whose Content-Type or Content-Disposition header (or status line) holds a NUL byte,
        then the rest of a normal response with a 5-byte body; with close=1 the server closes the connection
        right after the line with the NUL byte.
    /_/bigheader?size=N
        a status line, then a header line of N bytes without a line end, then the server closes; the event
        "bigheader<TAB>sent=K<TAB>complete|client-gone" says how many header bytes went out.
    /_/trickle?gapms=D
        the whole of a small response ("hello", with its status line and headers) one byte at a time, D
        milliseconds apart; the event "trickle<TAB>sent=K<TAB>complete|client-gone".
    /_/headers
        answers "ok", and writes the request line and every request header to the events file:
        "headers<TAB>GET /_/headers HTTP/1.1<TAB>Name: value<TAB>...".
    /_/manyheaders?count=N
        a normal "hello" response with N extra header lines of 100 bytes each before it.
    /_/redirect?code=N[&to=URL][&body=TEXT]
        status N with Location URL (none when "to" is missing) and TEXT (default "moved") as the body.
    /_/chain?n=N
        N redirects in a row (302 to /_/chain?n=N-1, each with the body "moved"); n=0 answers "arrived".
    /_/loop
        a 302 to itself, for ever.
Anything else: 404.

The server stops on SIGTERM or SIGINT, and with --parent PID also when that process has gone (a test program
that crashed leaves no server holding its port).
"""

import argparse
import os
import signal
import socket
import struct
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
            elif url.path == "/_/nul":
                self._nul(arg)
            elif url.path == "/_/bigheader":
                self._bigheader(arg)
            elif url.path == "/_/trickle":
                self._trickle(arg)
            elif url.path == "/_/headers":
                self._event("headers", self.requestline,
                            *["%s: %s" % (k, v) for k, v in self.headers.items()])
                self._send_text("ok")
            elif url.path == "/_/manyheaders":
                self.send_response(200)
                for i in range(int(arg("count", "0"))):
                    self.send_header("X-Filler-%06d" % i, "f" * 82)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", "5")
                self.end_headers()
                self.wfile.write(b"hello")
            elif url.path == "/_/redirect":
                self._redirect(int(arg("code", "302")), arg("to"), arg("body", "moved"))
            elif url.path == "/_/chain":
                n = int(arg("n", "0"))
                if n > 0:
                    self._redirect(302, "/_/chain?n=%d" % (n - 1), "moved")
                else:
                    self._send_text("arrived")
            elif url.path == "/_/loop":
                self._redirect(302, "/_/loop", "moved")
            else:
                self._file(url.path)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _event(self, *fields):
        events = self.server.event_file
        if events is None:
            return
        with LOG_LOCK:
            events.write("\t".join(str(f) for f in fields) + "\n")
            events.flush()

    def _bytes(self, arg):
        size = int(arg("size", "0"))
        delay = int(arg("delayms", "0"))
        chunk_delay = int(arg("chunkms", "0"))
        chunked = arg("chunked") == "1"
        if delay:
            time.sleep(delay / 1000.0)
        if chunked:
            self.protocol_version = "HTTP/1.1"
        self.send_response(200)
        self.send_header("Content-Type", arg("type", "application/octet-stream"))
        if arg("disposition") is not None:
            self.send_header("Content-Disposition", arg("disposition"))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif arg("announce") is not None:
            self.send_header("Content-Length", arg("announce"))
        elif arg("nolength") != "1":
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        block = int(arg("block", "1024")) if chunk_delay or chunked else len(PATTERN)
        sent = 0
        try:
            while sent < size:
                n = min(block, size - sent)
                start = sent % 251
                data = PATTERN[start:start + n]
                if chunked:
                    extension = ";name=first" if sent == 0 else ""
                    data = b"%x%s\r\n%s\r\n" % (n, extension.encode(), data)
                self.wfile.write(data)
                sent += n
                if chunk_delay and sent < size:
                    self.wfile.flush()
                    time.sleep(chunk_delay / 1000.0)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            if chunk_delay:
                self._event("bytes", "sent=%d" % sent, "client-gone")
            raise
        if chunk_delay:
            self._event("bytes", "sent=%d" % sent, "complete")
        if arg("reset") == "1":
            # Closed here with a zero linger time, so the kernel sends RST (the server's own ending would
            # send FIN first).
            time.sleep(0.2)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        self.close_connection = True

    def _send_text(self, text):
        data = text.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _redirect(self, code, to, body):
        data = body.encode("utf-8")
        self.send_response(code)
        if to is not None:
            self.send_header("Location", to)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _nul(self, arg):
        where = arg("in", "type")
        lines = {
            "status": [b"HTTP/1.0 200 O\x00K"],
            "type": [b"HTTP/1.0 200 OK", b"Content-Type: text/x\x00ml"],
            "disposition": [b"HTTP/1.0 200 OK", b"Content-Type: text/xml",
                            b"Content-Disposition: attachment; filename=a\x00b.xml"],
        }[where]
        self.wfile.write(b"\r\n".join(lines) + b"\r\n")
        self.wfile.flush()
        if arg("close") == "1":
            self.close_connection = True
            return
        if where == "status":
            self.wfile.write(b"Content-Type: text/xml\r\n")
        self.wfile.write(b"Content-Length: 5\r\n\r\nhello")
        self.close_connection = True

    def _bigheader(self, arg):
        size = int(arg("size", "0"))
        sent = 0
        block = b"a" * 65536
        try:
            self.wfile.write(b"HTTP/1.0 200 OK\r\nX-Big: ")
            while sent < size:
                n = min(len(block), size - sent)
                self.wfile.write(block[:n])
                sent += n
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self._event("bigheader", "sent=%d" % sent, "client-gone")
            raise
        self._event("bigheader", "sent=%d" % sent, "complete")
        self.close_connection = True

    def _trickle(self, arg):
        gap = int(arg("gapms", "1000")) / 1000.0
        response = (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                    b"X-Padding: trickled one byte at a time\r\n\r\nhello")
        sent = 0
        try:
            for i in range(len(response)):
                self.wfile.write(response[i:i + 1])
                self.wfile.flush()
                sent += 1
                if sent < len(response):
                    time.sleep(gap)
        except (BrokenPipeError, ConnectionResetError):
            self._event("trickle", "sent=%d" % sent, "client-gone")
            raise
        self._event("trickle", "sent=%d" % sent, "complete")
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
        # A folder is served by its index page, as a web site's root is.
        if os.path.isdir(full):
            full = os.path.join(full, "index.htm")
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
    parser.add_argument("--parent", type=int, help="stop when this process is no longer the parent")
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

    if args.parent:
        def watch_parent():
            while not server.stopping:
                if os.getppid() != args.parent:
                    stop(None, None)
                    return
                time.sleep(0.5)

        threading.Thread(target=watch_parent, daemon=True).start()

    # One write: the starter closes its end of the pipe as soon as it has read the word, and a second write
    # (print's line end, or a flush at exit) would then end this server with a broken pipe.
    os.write(1, b"ready\n")
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    if server.log_file:
        server.log_file.close()


if __name__ == "__main__":
    main()
