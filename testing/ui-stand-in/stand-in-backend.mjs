#!/usr/bin/env node
// A minimal test-only stand-in for the backend sidecar, for interface tests
// that must run before (or without) the real backend: it checks the instance
// token and the allowed origins like the real one and answers the few reads
// the app frame makes. Never shipped.
//
//   node stand-in-backend.mjs --port 0 --token TOKEN [--allowed-origin ORIGIN]...
//
// The first line on stdout is the port it listens on.
import { createServer } from "node:http";

function parseArguments(argv) {
  const options = { port: 0, token: "", allowedOrigins: ["kavri://localhost"] };
  for (let index = 0; index < argv.length; index += 2) {
    const [name, value] = [argv[index], argv[index + 1] ?? ""];
    if (name === "--port") options.port = Number(value);
    else if (name === "--token") options.token = value;
    else if (name === "--allowed-origin") options.allowedOrigins.push(value);
    else throw new Error(`unknown argument: ${name}`);
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));

const answers = {
  "/status": {
    ollama_url: "http://127.0.0.1:11434",
    default_vude_temperature: 0.7,
    vude_temperature: 0.7,
    embed_model: "nomic-embed-text:latest",
    runtime_mode: "stand-in",
    product_name: "Kavri Vude",
    security: {
      sqlite_encrypted_at_rest: false,
      vector_store_encrypted_at_rest: false,
      run_artifacts_encrypted_at_rest: false,
      run_index_encrypted_at_rest: false,
    },
  },
  "/users": [],
  "/models": { ollama_online: true, has_local_models: false, models: [], local_models: [] },
  // The Data section lists backups and reads whether one is running.
  "/backups": { folder: "/var/lib/kavri-vude-stand-in/backups", backups: [] },
  "/backups/progress": { state: "idle", progress: 0, detail: null, backup: null },
};

function corsHeaders(origin) {
  if (!origin || !options.allowedOrigins.includes(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, PATCH, PUT, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type, X-Kavri-Instance-Token",
    // A download takes its file name from this header, which a page of
    // another origin may read only when it is exposed.
    "Access-Control-Expose-Headers": "Content-Disposition",
    Vary: "Origin",
  };
}

// An export is an empty profile's file; an import counts nothing and keeps nothing.
function sendExport(url, send, response, cors) {
  const format = url.searchParams.get("format");
  if (format !== "json" && format !== "markdown") {
    send(422, { detail: "Query 'format' must be json or markdown." });
    return;
  }
  const oneChat = url.searchParams.has("thread_id");
  const name = oneChat ? "chat" : `kavri-vude-${url.searchParams.get("user_id") ?? "all-profiles"}`;
  const extension = format === "json" ? "json" : oneChat ? "md" : "zip";
  const type = format === "json" ? "application/json" : oneChat ? "text/markdown" : "application/zip";
  response.writeHead(200, {
    "Content-Type": type,
    "Content-Disposition": `attachment; filename="${`${name}.${extension}`.replace(/["\\\r\n]/g, "_")}"`,
    ...cors,
  });
  response.end(format === "json" ? JSON.stringify({ version: 1, profiles: [] }) : "");
}

function receiveImport(url, request, send) {
  const profile = url.searchParams.get("user_id") ?? url.searchParams.get("new_profile") ?? "";
  request.resume();
  request.on("end", () => send(200, { user_id: profile, chats_imported: 0, messages_imported: 0 }));
}

const server = createServer((request, response) => {
  const cors = corsHeaders(request.headers.origin);
  const send = (status, body) => {
    response.writeHead(status, { "Content-Type": "application/json", ...cors });
    response.end(JSON.stringify(body));
  };
  if (request.method === "OPTIONS") {
    response.writeHead(204, cors);
    response.end();
    return;
  }
  if (request.headers["x-kavri-instance-token"] !== options.token) {
    send(401, { detail: "Missing or invalid instance token." });
    return;
  }
  const url = new URL(request.url ?? "/", "http://127.0.0.1");
  const path = url.pathname;
  if (request.method === "GET" && path === "/export") sendExport(url, send, response, cors);
  else if (request.method === "POST" && path === "/import") receiveImport(url, request, send);
  else if (request.method === "GET" && path in answers) send(200, answers[path]);
  else send(404, { detail: "Not found" });
});

server.listen(options.port, "127.0.0.1", () => {
  process.stdout.write(`${server.address().port}\n`);
});

process.on("SIGTERM", () => server.close(() => process.exit(0)));
