#!/usr/bin/env node
// Runs every benchmark on the optimised build and prints one Markdown table:
// each figure a median of several runs, with its floor (measured in the same
// run) and the target where there is one. scripts/bench builds first and
// calls this; it can also be run alone:
//   node bench/run-all.mjs --build DIR [--rounds N] [--quick] [--only STEPS] [--loaded] [--long-chat N]
// --quick skips the search over 1,000,000 messages and takes the export,
// import and backup figures at a fifth of their size. --only runs the named
// steps alone (a comma list of window, relay, interface, search, data, sizes).
// --loaded runs the window and interface steps a second time with a busy
// stress-ng worker on each core and prints the two measurements side by side.
// --long-chat sets the saved messages of the long chat the window step opens.

import { execFile, spawn } from "node:child_process";
import { readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { once } from "node:events";
import { availableParallelism } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs, promisify } from "node:util";
import { brotliCompressSync, gzipSync } from "node:zlib";

const run = promisify(execFile);
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const stepNames = ["window", "relay", "interface", "search", "data", "sizes"];
const usage = `usage: node bench/run-all.mjs --build DIR [--rounds N] [--quick] [--only STEPS] [--loaded] [--long-chat N]
  STEPS: a comma list of ${stepNames.join(", ")}`;

const { values: options } = parseArgs({
  options: {
    build: { type: "string" },
    rounds: { type: "string", default: "5" },
    quick: { type: "boolean" },
    only: { type: "string" },
    loaded: { type: "boolean" },
    "long-chat": { type: "string", default: "2000" },
    help: { type: "boolean" },
  },
});
if (options.help || !options.build) {
  (options.help ? console.log : console.error)(usage);
  process.exit(options.help ? 0 : 2);
}
const chosenSteps = options.only ? options.only.split(",").map((name) => name.trim()) : stepNames;
const unknownSteps = chosenSteps.filter((name) => !stepNames.includes(name));
if (unknownSteps.length) {
  console.error(`unknown step: ${unknownSteps.join(", ")}\n${usage}`);
  process.exit(2);
}
const build = options.build;
// Each row: figure, measured, floor, comparison, target, met; loaded holds
// the same figure measured again on a busy machine, when there is one.
const rows = [];
let recording = rows;
const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : "n/a");
const verdict = (met) => (met === undefined ? "" : met ? "met" : "**missed**");
const row = (figure, measured, floor, comparison, target, met) =>
  recording.push({ figure, measured, floor, comparison, target, met });

async function step(name, action, { repeatLoaded = false } = {}) {
  if (!chosenSteps.includes(name)) return;
  process.stderr.write(`==> ${name}\n`);
  await measure(name, action);
  if (!repeatLoaded || !options.loaded) return;
  process.stderr.write(`==> ${name}, on a busy machine\n`);
  const loadedRows = [];
  recording = loadedRows;
  const busy = await startBusyWorkers();
  try {
    await measure(name, action);
  } finally {
    await busy.stop();
    recording = rows;
  }
  for (const loaded of loadedRows) {
    const quiet = rows.find((candidate) => candidate.figure === loaded.figure);
    if (quiet) quiet.loaded = loaded;
    else rows.push({ ...loaded, measured: "n/a", loaded });
  }
}

async function measure(name, action) {
  try {
    await action();
  } catch (error) {
    row(name, "failed", "", "", "", undefined);
    process.stderr.write(`${name} failed: ${error.message}\n`);
  }
}

// One stress-ng worker per core at normal priority, as another program
// busy on the same machine would be.
async function startBusyWorkers() {
  const workers = spawn("stress-ng", ["--cpu", String(availableParallelism()), "--quiet"], { stdio: "ignore" });
  await new Promise((resolve, reject) => {
    workers.once("spawn", resolve);
    workers.once("error", (error) => reject(new Error(`stress-ng could not start: ${error.message}`)));
  });
  return {
    async stop() {
      if (workers.exitCode !== null || workers.signalCode !== null) return;
      const exited = once(workers, "exit");
      workers.kill("SIGTERM");
      await exited;
    },
  };
}

async function programOutput(program, args, extra = {}) {
  const { stdout } = await run(program, args, { maxBuffer: 64 << 20, ...extra });
  return stdout;
}

await step("window", async () => {
  const output = await programOutput("node", [
    join(root, "bench/window/window-bench.mjs"),
    "--shell-test-build",
    join(build, "tests/kavri-vude-with-test-control"),
    "--backend",
    join(build, "bin/backend/kavri-backend"),
    "--bare-window",
    join(build, "bin/bench/bare-window"),
    "--page",
    join(root, "bench/bare-window/page.html"),
    "--fake-ollama",
    join(build, "bin/testing/fake-ollama"),
    "--rounds",
    options.rounds,
    "--long-chat",
    options["long-chat"],
  ]);
  const figures = JSON.parse(output.trim().split("\n").pop());
  const { shell, floor, openLongChat } = figures;
  for (const [name, key] of [
    ["Start to window shown", "shown"],
    ["Start to first painted content", "painted"],
  ]) {
    const allowed = 1.2 * floor[key] + 250;
    row(
      `${name} (ms)`,
      fixed(shell[key]),
      fixed(floor[key]),
      `${fixed(shell[key] / floor[key], 2)}x`,
      `≤ 1.2x floor + 250 (${fixed(allowed)})`,
      shell[key] <= allowed,
    );
  }
  row(
    "Idle memory, one chat open (PSS MB, shell + web processes + backend)",
    fixed(shell.memory, 1),
    fixed(floor.memory, 1),
    `${shell.memory >= floor.memory ? "+" : "−"}${fixed(Math.abs(shell.memory - floor.memory), 1)} MB`,
    "≤ floor + 40 MB",
    shell.memory - floor.memory <= 40,
  );
  // Each process's share, so that a change in the total can be traced to one.
  const processLabel = (name) => {
    if (name.startsWith("WebKitWeb")) return "web";
    if (name.startsWith("WebKitNetwork")) return "network";
    return name.includes("backend") ? "backend" : "window";
  };
  const shares = (byName) =>
    Object.entries(byName ?? {})
      .map(([name, megabytes]) => `${processLabel(name)} ${fixed(megabytes, 1)}`)
      .join(", ");
  row(
    `Idle memory by process (PSS MB; the floor's window at ${figures.processes?.windowSize ?? "its own size"})`,
    shares(figures.processes?.shell),
    shares(figures.processes?.floor),
    "",
    "",
    undefined,
  );
  row(
    `Open a chat of ${figures.longChatMessages} messages: first painted (ms)`,
    fixed(openLongChat.first),
    "",
    "",
    "≤ 300",
    openLongChat.first <= 300,
  );
  row(
    `Open a chat of ${figures.longChatMessages} messages: all painted (ms)`,
    fixed(openLongChat.all),
    "",
    "",
    "≤ 1000",
    openLongChat.all <= 1000,
  );
}, { repeatLoaded: true });

await step("relay", async () => {
  const output = await programOutput(join(build, "bin/bench/backend-stream"), ["20000", options.rounds]);
  const perToken = Number(output.match(/added latency per token:\s+(-?[\d.]+) us/)[1]);
  const events = Number(output.match(/sustained events per second:\s+([\d.]+)/)[1]);
  row("Backend relay: added time per token (µs)", fixed(perToken, 2), "fake Ollama read directly", "", "", undefined);
  row("Backend relay: events per second", fixed(events), "", "", "", undefined);
});

await step("interface", async () => {
  const output = await programOutput("npx", ["vitest", "run", "--config", "workspace/bench/vitest.config.ts"], {
    cwd: join(root, "ui"),
    env: { ...process.env, KAVRI_BUILD_DIR: build },
  });
  // Vitest colours what the benchmark prints; the figures are the JSON after the colour codes.
  const reports = output
    .split("\n")
    .filter((line) => line.includes('{"backend"'))
    .map((line) => JSON.parse(line.slice(line.indexOf("{"))));
  const opened = output
    .split("\n")
    .filter((line) => line.includes('{"messages"'))
    .map((line) => JSON.parse(line.slice(line.indexOf("{"))));
  for (const report of opened) {
    row(
      `Open a chat of ${report.messages} messages in Chromium, scripted backend: first / all painted (ms); longest task`,
      `${fixed(report.firstMs)} / ${fixed(report.allMs)}; ${report.longestTaskMs} ms`,
      "",
      "",
      "≤ 300 / ≤ 1000",
      report.firstMs <= 300 && report.allMs <= 1000,
    );
  }
  for (const report of reports) {
    const rate = 20000 / (report.streamedForMs / 1000);
    row(
      `Streaming into 500 saved messages, ${report.backend} (tokens/s; tasks > 50 ms; longest)`,
      `${fixed(rate)}; ${report.tasksOver50MsWhileStreaming}; ${report.longestTaskWhileStreamingMs} ms`,
      "",
      "",
      "≥ 2000 tokens/s with no task > 50 ms",
      rate >= 2000 && report.tasksOver50MsWhileStreaming === 0,
    );
    if (report.backend !== "scripted") {
      row(
        "Terminal event to saved answer on screen, real backend (ms)",
        fixed(report.terminalToSavedAnswerMs),
        "",
        "",
        "≤ 150",
        report.terminalToSavedAnswerMs <= 150,
      );
    }
  }
}, { repeatLoaded: true });

await step("search", async () => {
  const sizes = options.quick ? [100_000] : [100_000, 1_000_000];
  const results = new Map();
  for (const size of sizes) {
    const output = await programOutput(join(build, "bin/bench/search-benchmark"), ["--messages", String(size)]);
    for (const match of output.matchAll(/^(.*?)\s+median\s+([\d.]+) ms\s+p95\s+([\d.]+) ms/gm)) {
      const label = match[1].trim();
      if (!results.has(label)) results.set(label, {});
      results.get(label)[size] = { median: Number(match[2]), p95: Number(match[3]) };
    }
  }
  for (const [label, bySize] of results) {
    const large = bySize[1_000_000];
    const small = bySize[100_000];
    const cell = (figure) => (figure ? `${fixed(figure.median, 2)} / ${fixed(figure.p95, 2)}` : "n/a");
    row(
      `Search "${label}" (median / p95 ms; 100k → 1M)`,
      `${cell(small)} → ${cell(large)}`,
      "",
      "",
      "p95 < 20 at 1M",
      large ? large.p95 < 20 : undefined,
    );
  }
});

// Export and import of a profile over HTTP, and a backup by hand of a large
// database, each timed with the backend's peak resident memory.
await step("data", async () => {
  const messages = options.quick ? 20_000 : 100_000;
  const backupMebibytes = options.quick ? 200 : 1024;
  const generated = await programOutput(join(build, "bin/bench/search-benchmark"), [
    "--messages",
    String(messages),
    "--keep",
  ]);
  const folder = generated.match(/^kept the database in (.+)$/m)[1];
  try {
    // "LABEL  1.23 s (backend processor 0.45 s)   backend peak RSS 16.0 MiB   8.0 MiB of body   status 200"
    const phaseLine =
      /^(.+?)\s+([\d.]+) s \(backend processor\s+([\d.]+) s\)\s+backend peak RSS\s+([\d.]+) MiB\s+([\d.]+) MiB (?:of body|written)\s+status (\d+)/gm;
    const phases = (output) =>
      new Map(
        [...output.matchAll(phaseLine)].map((match) => [
          match[1].trim(),
          {
            seconds: Number(match[2]),
            processor: Number(match[3]),
            peak: Number(match[4]),
            mebibytes: Number(match[5]),
            status: Number(match[6]),
          },
        ]),
      );
    const figures = "s (backend processor s); backend peak RSS";
    const cell = (phase) => `${fixed(phase.seconds, 2)} (${fixed(phase.processor, 2)}); ${fixed(phase.peak, 1)} MiB`;
    const exported = phases(await programOutput(join(build, "bin/bench/export-benchmark"), ["--data-root", folder]));
    const size = options.quick ? "20,000 messages (--quick)" : "100,000 messages";
    for (const [label, key, target] of [
      ["Export of a profile as JSON", "GET /export (JSON)", 10],
      ["Export of a profile as Markdown (.zip)", "GET /export (Markdown zip)", 10],
      ["Import of that JSON as a new profile", "POST /import (new profile)", 10],
    ]) {
      const phase = exported.get(key);
      if (!phase || phase.status !== 200) throw new Error(`${key} failed`);
      row(
        `${label}, ${size}, ${fixed(phase.mebibytes, 1)} MiB (${figures})`,
        cell(phase),
        "",
        "",
        `< ${target} s`,
        phase.seconds < target,
      );
    }
    const backup = phases(
      await programOutput(join(build, "bin/bench/export-benchmark"), [
        "--data-root",
        folder,
        "--backup-of-mib",
        String(backupMebibytes),
      ]),
    ).get("POST /backups until done");
    if (!backup || backup.status !== 200) throw new Error("the backup failed");
    row(
      `Backup by hand of a ${fixed(backup.mebibytes)} MiB database${options.quick ? " (--quick)" : ""} (${figures})`,
      cell(backup),
      "",
      "",
      "",
      undefined,
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

await step("sizes", async () => {
  const dist = join(root, "ui/dist");
  const index = readFileSync(join(dist, "index.html"), "utf8");
  const initial = [...index.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.(?:js|css))"/g)].map((match) => match[1]);
  let brotli = 0;
  let gzip = 0;
  for (const file of new Set(initial)) {
    const content = readFileSync(join(dist, file));
    brotli += brotliCompressSync(content).length;
    gzip += gzipSync(content, { level: 9 }).length;
  }
  row(
    `Initial JavaScript + CSS (kB, Brotli; gzip) (${initial.length} files)`,
    `${fixed(brotli / 1000, 1)}; ${fixed(gzip / 1000, 1)}`,
    "",
    "",
    "< 150 kB",
    brotli / 1000 < 150 && gzip / 1000 < 150,
  );
  const packages = join(build, "package");
  const deb = readdirSync(packages).find((name) => name.endsWith(".deb"));
  const installed = (await programOutput("dpkg-deb", ["-f", join(packages, deb), "Installed-Size"])).trim();
  row(
    "Debian package (kB, file; installed)",
    `${fixed(statSync(join(packages, deb)).size / 1000)}; ${installed}`,
    "",
    "",
    "",
    undefined,
  );
});

const cells = (entry) => [entry.measured, entry.floor, entry.comparison, entry.target, verdict(entry.met)];
if (options.loaded) {
  // The loaded column carries its own floor, measured on the same busy machine.
  const loadedCell = (entry) =>
    entry.loaded ? `${entry.loaded.measured}${entry.loaded.floor ? ` (floor ${entry.loaded.floor})` : ""}` : "";
  console.log("| Figure | Quiet | Loaded (a busy worker on each core) | Floor | Against the floor | Target | |");
  console.log("|---|---|---|---|---|---|---|");
  for (const entry of rows) {
    const [measured, ...rest] = cells(entry);
    console.log(`| ${entry.figure} | ${measured} | ${loadedCell(entry)} | ${rest.join(" | ")} |`);
  }
} else {
  console.log("| Figure | Measured | Floor | Against the floor | Target | |");
  console.log("|---|---|---|---|---|---|");
  for (const entry of rows) console.log(`| ${entry.figure} | ${cells(entry).join(" | ")} |`);
}
