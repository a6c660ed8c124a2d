#!/usr/bin/env python3
"""A streamable-HTTP tool server on 127.0.0.1 (port: second argument) that
answers initialize properly and then misbehaves on tools/call in the way its
first argument names."""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

mode = sys.argv[1]
port = int(sys.argv[2])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *arguments):
        pass

    def reply(self, status, content_type=None, body=b""):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Mcp-Session-Id", "session-1")
        self.end_headers()
        self.wfile.write(body)

    def answer(self, request_id, result):
        self.reply(200, "application/json",
                   json.dumps({"jsonrpc": "2.0", "id": request_id, "result": result}).encode())

    def do_GET(self):
        if mode != "announces_changes":
            self.reply(405)
            return
        self.reply(200, "text/event-stream",
                   b'data: {"jsonrpc":"2.0","method":"notifications/tools/list_changed"}\n\n')
        self.wfile.flush()
        time.sleep(3600)

    def do_DELETE(self):
        self.reply(200)

    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        method = request.get("method")
        if "id" not in request:
            self.reply(202)
        elif method == "initialize":
            self.answer(request["id"], {"protocolVersion": request["params"]["protocolVersion"],
                                        "capabilities": {"tools": {}},
                                        "serverInfo": {"name": "misbehaving-http", "version": "1"}})
        elif method == "tools/list":
            self.answer(request["id"], {"tools": []})
        elif method == "tools/call":
            self.call_tool(request["id"])
        else:
            self.answer(request["id"], {})

    def call_tool(self, request_id):
        if mode == "huge_event":
            self.reply(200, "text/event-stream")
            self.wfile.write(b'event: message\ndata: {"result":{"content":[{"type":"text","text":"')
            chunk = b"x" * (1024 * 1024)
            for _ in range(50):
                self.wfile.write(chunk)
            self.wfile.write(b'"}]},"jsonrpc":"2.0","id":' + str(request_id).encode() + b"}\n\n")
        elif mode == "huge_json":
            self.reply(200, "application/json")
            self.wfile.write(b'{"jsonrpc":"2.0","id":' + str(request_id).encode() + b',"result":{"x":"')
            chunk = b"x" * (1024 * 1024)
            for _ in range(50):
                self.wfile.write(chunk)
            self.wfile.write(b'"}}')
        elif mode == "malformed_json":
            self.reply(200, "application/json", b"{oops")
        elif mode == "server_error":
            self.reply(500, "text/plain", b"it broke")
        elif mode == "wants_sign_in":
            self.reply(401, "application/json", b'{"error":"invalid_token"}')
        elif mode == "never_answers":
            self.reply(200, "text/event-stream")
            self.wfile.flush()
            time.sleep(3600)
        elif mode == "exits_mid_call":
            self.reply(200, "text/event-stream", b"data: {\"jsonrpc\":\"2.0\",\"id\":")
            self.wfile.flush()
            os._exit(3)


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
