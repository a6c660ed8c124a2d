#!/usr/bin/env python3
"""A tool server over stdio that answers initialize properly and then
misbehaves in the way its first argument names, to show the client copes."""
import json
import os
import sys

mode = sys.argv[1] if len(sys.argv) > 1 else "well_behaved"
out = sys.stdout.buffer


def send(message):
    out.write(json.dumps(message).encode() + b"\n")
    out.flush()


def answer(request_id, result):
    send({"jsonrpc": "2.0", "id": request_id, "result": result})


def text_result(text):
    return {"content": [{"type": "text", "text": text}]}


def read_message():
    line = sys.stdin.readline()
    if not line:
        sys.exit(0)
    return json.loads(line)


PAGES = [["first", "second"], ["third"], ["fourth"]]


def list_tools(request):
    cursor = request.get("params", {}).get("cursor")
    if mode == "repeats_cursor":
        answer(request["id"], {"tools": [{"name": "again", "inputSchema": {"type": "object"}}],
                               "nextCursor": "same"})
        return
    page = int(cursor) if cursor else 0
    result = {"tools": [{"name": name, "inputSchema": {"type": "object"}} for name in PAGES[page]]}
    if page + 1 < len(PAGES):
        result["nextCursor"] = str(page + 1)
    answer(request["id"], result)


def call_tool(request):
    request_id = request["id"]
    if mode == "never_answers":
        return
    if mode == "malformed_json":
        out.write(b'{"jsonrpc": "2.0", "id": ' + str(request_id).encode() + b', "result": {oops\n')
        out.flush()
        return
    if mode == "not_json_rpc":
        send({"hello": "world"})
        return
    if mode == "huge_result":
        # Written the way JSON-RPC libraries write it: the id comes last.
        out.write(b'{"result":{"content":[{"type":"text","text":"')
        chunk = b"x" * (1024 * 1024)
        for _ in range(50):
            out.write(chunk)
        out.write(b'"}]},"jsonrpc":"2.0","id":' + str(request_id).encode() + b"}\n")
        out.flush()
        return
    if mode == "exits_mid_call":
        out.write(b'{"jsonrpc": "2.0", "id": ' + str(request_id).encode() + b', "res')
        out.flush()
        os._exit(3)
    if mode == "endless_line":
        chunk = b"y" * 65536
        while True:
            out.write(chunk)
    if mode == "floods_stderr":
        chunk = b"complaint " * 6554 + b"\n"
        for _ in range(300):
            sys.stderr.buffer.write(chunk)
        sys.stderr.buffer.write(b"the last complaint\n")
        sys.stderr.flush()
    if mode == "floods_notifications":
        for index in range(200000):
            send({"jsonrpc": "2.0", "method": "notifications/message",
                  "params": {"level": "info", "data": "line %d" % index}})
    if mode == "asks_the_client":
        send({"jsonrpc": "2.0", "id": "ask-1", "method": "sampling/createMessage", "params": {}})
        send({"jsonrpc": "2.0", "id": "ask-2", "method": "ping"})
        replies = [read_message(), read_message()]
        replies.sort(key=lambda reply: reply["id"])
        answer(request_id, text_result(json.dumps(replies)))
        return
    if mode == "waits_for_cancel":
        token = request["params"].get("_meta", {}).get("progressToken")
        if token is not None:
            send({"jsonrpc": "2.0", "method": "notifications/progress",
                  "params": {"progressToken": token, "progress": 1}})
        while True:
            message = read_message()
            if message.get("method") == "notifications/cancelled":
                sys.stderr.write("cancelled %s: %s\n" % (message["params"]["requestId"],
                                                         message["params"].get("reason", "")))
                sys.stderr.flush()
                return
    answer(request_id, text_result("called " + request["params"]["name"]))


while True:
    request = read_message()
    method = request.get("method")
    if method == "initialize":
        version = "1999-01-01" if mode == "unknown_version" else request["params"]["protocolVersion"]
        answer(request["id"], {"protocolVersion": version, "capabilities": {"tools": {"listChanged": True}},
                               "serverInfo": {"name": "misbehaving", "version": "1"}})
    elif method == "notifications/initialized":
        if mode == "announces_changes":
            send({"jsonrpc": "2.0", "method": "notifications/tools/list_changed"})
    elif method == "tools/list":
        list_tools(request)
    elif method == "tools/call":
        call_tool(request)
    elif method == "ping":
        answer(request["id"], {})
    elif "id" in request:
        send({"jsonrpc": "2.0", "id": request["id"], "error": {"code": -32601, "message": "Method not found"}})
