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
    Vary: "Origin",
  };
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
  const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
  if (request.method === "GET" && path in answers) send(200, answers[path]);
  else send(404, { detail: "Not found" });
});

server.listen(options.port, "127.0.0.1", () => {
  process.stdout.write(`${server.address().port}\n`);
});

process.on("SIGTERM", () => server.close(() => process.exit(0)));
