// The processes around the journey: a private X server, the fake Ollama and
// the WebDriver server, each stopped again by the journey; plus finding the
// sidecar the shell started. Every wait is on a condition with a deadline.

import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { once } from "node:events";
import { join } from "node:path";

/** Polls `check` until it returns something other than undefined/false, or fails after `deadlineMs`. */
export async function waitUntil(description, check, deadlineMs = 60_000) {
  const deadline = Date.now() + deadlineMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined && value !== false) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${description}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function firstLine(stream, description) {
  let text = "";
  for await (const chunk of stream) {
    text += chunk;
    const end = text.indexOf("\n");
    if (end >= 0) return text.slice(0, end).trim();
  }
  throw new Error(`${description} ended before writing its first line`);
}

export class ChildProgram {
  constructor(name, child) {
    this.name = name;
    this.child = child;
    this.exited = once(child, "exit");
  }

  static start(name, program, args, options = {}) {
    const child = spawn(program, args, { stdio: options.stdio ?? ["ignore", "pipe", "inherit"], env: options.env });
    child.on("error", (error) => console.error(`${name}: ${error.message}`));
    return new ChildProgram(name, child);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill("SIGTERM");
    await this.exited;
  }
}

/** A private Xvfb; its display number comes from -displayfd, so parallel runs never collide. */
export async function startDisplay() {
  const program = ChildProgram.start(
    "Xvfb",
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
    {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    },
  );
  const display = await firstLine(program.child.stdio[3], "Xvfb");
  return { program, display: `:${display}` };
}

/**
 * The environment a real window runs in here: the private display under X11,
 * every XDG folder inside `home` (the runtime folder may be given apart), and
 * Ollama at the fake's address.
 */
export function windowEnvironment({ display, home, runtimeFolder = home, ollamaAddress }) {
  const environment = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: "x11",
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: runtimeFolder,
    OLLAMA_HOST: ollamaAddress,
  };
  delete environment.WAYLAND_DISPLAY;
  return environment;
}

export async function startFakeOllama(executable) {
  const program = ChildProgram.start("fake-ollama", executable, ["--port", "0"]);
  program.child.stdout.setEncoding("utf8");
  const port = await firstLine(program.child.stdout, "fake-ollama");
  program.child.stdout.resume();
  return { program, address: `http://127.0.0.1:${port}` };
}

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

export async function startWebDriver(environment) {
  const port = await freePort();
  const program = ChildProgram.start("WebKitWebDriver", "WebKitWebDriver", [`--port=${port}`], {
    env: environment,
    stdio: ["ignore", "inherit", "inherit"],
  });
  const address = `http://127.0.0.1:${port}`;
  await waitUntil("WebKitWebDriver to answer", async () => (await fetch(`${address}/status`)).ok, 30_000);
  return { program, address };
}

/** The process id of the sidecar listening on `port`, found by its command line. */
export function sidecarProcess(port) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let words;
    try {
      words = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    const portIndex = words.indexOf("--port");
    if (words[0]?.endsWith("/kavri-backend") && portIndex > 0 && words[portIndex + 1] === String(port)) {
      return Number(entry);
    }
  }
  return undefined;
}

export function isRunning(processId) {
  try {
    const state = readFileSync(`/proc/${processId}/stat`, "utf8").split(") ")[1]?.[0];
    return state !== undefined && state !== "Z";
  } catch {
    return false;
  }
}

export function parentProcess(processId) {
  const fields = readFileSync(`/proc/${processId}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[1]);
}

/** The first child of `processId` (WebKitWebDriver starts exactly one: the browser it drives). */
export function childProcess(processId) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (parentProcess(Number(entry)) === processId) return Number(entry);
    } catch {
      // The process ended while being looked at.
    }
  }
  return undefined;
}
