#!/usr/bin/env python3
"""A small MCP server over stdio that reports what its sandbox lets it do.

Each tool tries one thing (read or write a file, open a connection, read its
environment) and answers what happened, so a test can check the walls.
"""
import json
import os
import socket
import sys

TOOLS = [
    {"name": "read_text", "description": "Reads a file.",
     "inputSchema": {"type": "object", "properties": {"path": {"type": "string"}}, "required": ["path"]}},
    {"name": "write_text", "description": "Writes a file.",
     "inputSchema": {"type": "object",
                     "properties": {"path": {"type": "string"}, "text": {"type": "string"}},
                     "required": ["path", "text"]}},
    {"name": "connect", "description": "Opens a TCP connection.",
     "inputSchema": {"type": "object",
                     "properties": {"host": {"type": "string"}, "port": {"type": "integer"}},
                     "required": ["host", "port"]}},
    {"name": "environment", "description": "Lists the environment.",
     "inputSchema": {"type": "object", "properties": {}}},
    {"name": "processes", "description": "Lists the process ids it can see.",
     "inputSchema": {"type": "object", "properties": {}}},
    {"name": "allocate", "description": "Takes and touches this many MiB of memory.",
     "inputSchema": {"type": "object", "properties": {"mib": {"type": "integer"}}, "required": ["mib"]}},
]


def attempt(arguments, name):
    if name == "read_text":
        with open(arguments["path"], encoding="utf-8") as file:
            return file.read()
    if name == "write_text":
        with open(arguments["path"], "w", encoding="utf-8") as file:
            file.write(arguments["text"])
        return "written"
    if name == "connect":
        with socket.create_connection((arguments["host"], int(arguments["port"])), timeout=5):
            return "connected"
    if name == "environment":
        return "\n".join(f"{key}={value}" for key, value in sorted(os.environ.items()))
    if name == "processes":
        return " ".join(sorted(entry for entry in os.listdir("/proc") if entry.isdigit()))
    if name == "allocate":
        block = bytearray(int(arguments["mib"]) * 1024 * 1024)
        block[::4096] = b"x" * len(block[::4096])
        return f"allocated {len(block) >> 20} MiB"
    raise ValueError(f"unknown tool {name}")


def answer(message):
    method = message.get("method")
    if method == "initialize":
        return {"protocolVersion": message["params"]["protocolVersion"],
                "capabilities": {"tools": {}}, "serverInfo": {"name": "probe", "version": "1"}}
    if method == "tools/list":
        return {"tools": TOOLS}
    if method == "ping":
        return {}
    if method == "tools/call":
        params = message["params"]
        try:
            text = attempt(params.get("arguments") or {}, params["name"])
            return {"content": [{"type": "text", "text": text}], "isError": False}
        except Exception as error:  # the answer is the point: say what failed
            return {"content": [{"type": "text", "text": f"{type(error).__name__}: {error}"}], "isError": True}
    return None


for line in sys.stdin:
    message = json.loads(line)
    if "id" not in message:
        continue
    result = answer(message)
    if result is None:
        reply = {"jsonrpc": "2.0", "id": message["id"], "error": {"code": -32601, "message": "Method not found"}}
    else:
        reply = {"jsonrpc": "2.0", "id": message["id"], "result": result}
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()
