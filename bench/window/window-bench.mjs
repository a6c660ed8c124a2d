#!/usr/bin/env node
// Start-up, idle memory and opening a long chat, in the real shell (its test
// build, whose control channel reports when the window shows) against a bare
// WebKitGTK window loading a static page (the floor), rounds alternating.
// Prints one JSON line of medians; scripts/bench makes the table of it.

import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { once } from "node:events";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { parseArgs } from "node:util";
import { startDisplay, startFakeOllama, waitUntil, windowEnvironment } from "../../testing/journey/processes.mjs";
import { ControlChannel } from "./control-channel.mjs";
import { treeMemory } from "./process-memory.mjs";

const usage = `usage: window-bench.mjs --shell-test-build PATH --backend PATH --bare-window PATH --page PATH
                        --fake-ollama PATH [--rounds N] [--long-chat MESSAGES]
  Starts the shell and the bare window N times each (default 5), measures start to window shown,
  start to first contentful paint and the proportional set size of each process tree idle with one
  chat open, then opens a chat of MESSAGES saved messages (default 2000) in the shell.`;

const { values: options } = parseArgs({
  options: {
    "shell-test-build": { type: "string" },
    backend: { type: "string" },
    "bare-window": { type: "string" },
    page: { type: "string" },
    "fake-ollama": { type: "string" },
    rounds: { type: "string", default: "5" },
    "long-chat": { type: "string", default: "2000" },
    help: { type: "boolean" },
  },
});
if (options.help) {
  console.log(usage);
  process.exit(0);
}
if (
  !options["shell-test-build"] ||
  !options.backend ||
  !options["bare-window"] ||
  !options.page ||
  !options["fake-ollama"]
) {
  console.error(usage);
  process.exit(2);
}
const rounds = Number(options.rounds);
const longChatMessages = Number(options["long-chat"]);
const settleMs = 3_000;

// The bare window opens at the main window's size: a web view's backing
// stores grow with its area, so a smaller floor would count the size as ours.
const mainWindowSize = (() => {
  const header = join(dirname(fileURLToPath(import.meta.url)), "../../shell/src/app/main_window_configuration.h");
  const found = readFileSync(header, "utf8").match(/main_window_size\{(\d+),\s*(\d+)\}/);
  if (!found) throw new Error(`no main_window_size in ${header}`);
  return `${found[1]}x${found[2]}`;
})();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

const firstPaintScript = `return await new Promise((resolve) => {
  const look = () => {
    const paint = performance.getEntriesByName("first-contentful-paint")[0];
    if (paint) resolve(performance.timeOrigin + paint.startTime); else requestAnimationFrame(look);
  };
  look();
});`;

const home = mkdtempSync(join(tmpdir(), "kavri-window-bench-"));
// The shell finds its sidecar beside itself, as in build/bin and when installed.
const shellProgram = join(home, "app", "kavri-vude");
mkdirSync(join(home, "app", "backend"), { recursive: true });
copyFileSync(options["shell-test-build"], shellProgram);
chmodSync(shellProgram, 0o755);
symlinkSync(resolve(options.backend), join(home, "app", "backend", "kavri-backend"));
const display = await startDisplay();
const fake = await startFakeOllama(options["fake-ollama"]);
const environment = windowEnvironment({ display: display.display, home, ollamaAddress: fake.address });

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  child.kill("SIGTERM");
  await exited;
}

let launches = 0;
async function launchShell() {
  launches += 1;
  const socket = join(home, `control-${launches}.sock`);
  const channel = await ControlChannel.listen(socket);
  const startedEpoch = Date.now();
  const started = performance.now();
  const child = spawn(shellProgram, [], {
    env: { ...environment, KAVRI_TEST_CONTROL_SOCKET: socket },
    stdio: "ignore",
  });
  await channel.accept();
  const shownAt = await channel.eventTime("shown");
  await channel.eventTime("page-loaded");
  const paintedEpoch = await channel.evaluate(firstPaintScript);
  return { child, channel, shownMs: shownAt - started, paintedMs: paintedEpoch - startedEpoch };
}

async function launchFloor() {
  const startedEpoch = Date.now();
  const child = spawn(options["bare-window"], [options.page, mainWindowSize], {
    env: environment,
    stdio: ["ignore", "pipe", "ignore"],
  });
  child.stdout.setEncoding("utf8");
  const seen = {};
  let buffered = "";
  child.stdout.on("data", (text) => {
    buffered += text;
    for (const line of buffered.split("\n").slice(0, -1)) {
      const [name, epoch] = line.split(" ");
      seen[name] = Number(epoch);
    }
    buffered = buffered.slice(buffered.lastIndexOf("\n") + 1);
  });
  await waitUntil("the bare window to paint", () => seen.painted !== undefined);
  return { child, shownMs: seen.shown - startedEpoch, paintedMs: seen.painted - startedEpoch };
}

// The profile, a short open chat and the long chat, made through the backend
// with the fake Ollama; the interface is left on the short chat.
async function prepareProfile() {
  const { child, channel } = await launchShell();
  const runtime = await channel.evaluate(`return await window.__KAVRI_BRIDGE__.invoke("backend_runtime");`);
  const api = async (method, path, body) => {
    const response = await fetch(`http://${runtime.host}:${runtime.port}${path}`, {
      method,
      headers: { "Content-Type": "application/json", "X-Kavri-Instance-Token": runtime.token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${await response.text()}`);
    return response.json();
  };
  const turn = async (threadId, title, prompt) => {
    const { run_id: runId } = await api("POST", "/vude", {
      prompt,
      user_id: "bench",
      thread_id: threadId,
      thread_title: title,
      vude_model: "qwen3:8b",
      temperature: 0.5,
      reasoning_mode: "off",
      cross_vude_memory: false,
      auto_compact_long_chats: false,
      attachments: [],
    });
    await waitUntil(`run ${runId}`, async () => {
      const run = await api("GET", `/runs/${encodeURIComponent(runId)}`);
      return run.status === "completed" || run.status === "failed";
    });
  };
  await api("POST", "/users", { user_id: "bench", password: null });
  await turn("main", "Main chat", "[[answer:A short answer with `code` in it.]] A first question");
  for (let index = 0; index < longChatMessages / 2; index += 1) {
    await turn(
      "long",
      "Long chat",
      `[[answer:Long answer ${index} with **bold** and \`code\`.]] Long question ${index}`,
    );
  }
  await channel.evaluate(`localStorage.setItem("kavri-ui-state", JSON.stringify({
    state: { currentUserId: "bench", currentThreadId: "main", currentThreadTitle: "Main chat", firstRunDismissed: true },
    version: 0 })); return true;`);
  channel.close();
  await stop(child);
}

const openLongChatScript = `
  const card = document.querySelector('.kavri-chat-card[data-thread-id="long"] .sidebar-chat-open');
  if (!card) throw new Error("the long chat is not in the sidebar");
  const isLong = (element) => /Long (question|answer) /.test(element.textContent);
  if ([...document.querySelectorAll("[data-history-index]")].some(isLong)) throw new Error("the long chat is already open");
  const started = performance.now();
  card.click();
  return await new Promise((resolve, reject) => {
    let first = 0;
    const deadline = started + 60000;
    const look = () => requestAnimationFrame(() => setTimeout(() => {
      const cards = [...document.querySelectorAll("[data-history-index]")].filter(isLong);
      if (!first && cards.length) first = performance.now() - started;
      if (cards.length >= ${longChatMessages}) resolve({ first, all: performance.now() - started });
      else if (performance.now() > deadline) reject(new Error(cards.length + " messages after 60 s"));
      else look();
    }, 0));
    look();
  });`;

const backToShortChatScript = `
  document.querySelector('.kavri-chat-card[data-thread-id="main"] .sidebar-chat-open').click();
  await new Promise((resolve) => {
    const look = () => JSON.parse(localStorage.getItem("kavri-ui-state")).state.currentThreadId === "main"
      ? resolve() : requestAnimationFrame(look);
    look();
  });
  return true;`;

const waitForOpenChatScript = `
  await new Promise((resolve) => {
    const look = () => document.querySelectorAll("[data-history-index]").length >= 2 ? resolve() : requestAnimationFrame(look);
    look();
  });
  return true;`;

const figures = {
  shell: { shown: [], painted: [], memory: [] },
  floor: { shown: [], painted: [], memory: [] },
  open: { first: [], all: [] },
};
// Each process's share per round, by name, so that the medians can be told apart.
const shares = { shell: {}, floor: {} };
const recordShares = (side, processes) => {
  for (const { name, megabytes } of processes) (shares[side][name] ??= []).push(megabytes);
};
let phase = "preparing the profile";
try {
  await prepareProfile();
  for (let round = 0; round < rounds; round += 1) {
    phase = `round ${round + 1}`;
    const floor = await launchFloor();
    await pause(settleMs);
    const floorMemory = treeMemory(floor.child.pid);
    await stop(floor.child);
    figures.floor.shown.push(floor.shownMs);
    figures.floor.painted.push(floor.paintedMs);
    figures.floor.memory.push(floorMemory.megabytes);

    const shell = await launchShell();
    await shell.channel.evaluate(waitForOpenChatScript);
    await pause(settleMs);
    const shellMemory = treeMemory(shell.child.pid);
    const opened = await shell.channel.evaluate(openLongChatScript);
    // Back to the short chat, so that the next start opens it again.
    await shell.channel.evaluate(backToShortChatScript);
    shell.channel.close();
    await stop(shell.child);
    figures.shell.shown.push(shell.shownMs);
    figures.shell.painted.push(shell.paintedMs);
    figures.shell.memory.push(shellMemory.megabytes);
    figures.open.first.push(opened.first);
    figures.open.all.push(opened.all);
    recordShares("shell", shellMemory.processes);
    recordShares("floor", floorMemory.processes);
  }
} catch (error) {
  console.error(`window-bench failed while ${phase}: ${error.message}`);
  process.exitCode = 1;
} finally {
  await fake.program.stop();
  await display.program.stop();
  // A web process of the last window may still be writing its shader cache
  // as it ends; the figures are sound all the same, so say what is left.
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  } catch (error) {
    console.error(`window-bench: ${home} was left behind: ${error.message}`);
  }
}

if (process.exitCode) process.exit();
const medians = (series) => Object.fromEntries(Object.entries(series).map(([name, values]) => [name, median(values)]));
console.log(
  JSON.stringify({
    rounds,
    longChatMessages,
    shell: medians(figures.shell),
    floor: medians(figures.floor),
    openLongChat: medians(figures.open),
    processes: { shell: medians(shares.shell), floor: medians(shares.floor), windowSize: mainWindowSize },
  }),
);
