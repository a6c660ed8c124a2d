#!/usr/bin/env node
// Runs every benchmark on the optimised build and prints one Markdown table:
// each figure a median of several runs, with its floor (measured in the same
// run) and the target where there is one. scripts/bench builds first and
// calls this; it can also be run alone:
//   node bench/run-all.mjs --build DIR [--rounds N] [--quick]
// --quick skips the search over 1,000,000 messages.

import { execFile } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs, promisify } from "node:util";
import { brotliCompressSync, gzipSync } from "node:zlib";

const run = promisify(execFile);
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const usage = "usage: node bench/run-all.mjs --build DIR [--rounds N] [--quick]";

const { values: options } = parseArgs({
  options: {
    build: { type: "string" },
    rounds: { type: "string", default: "5" },
    quick: { type: "boolean" },
    help: { type: "boolean" },
  },
});
if (options.help || !options.build) {
  (options.help ? console.log : console.error)(usage);
  process.exit(options.help ? 0 : 2);
}
const build = options.build;
const rows = [];
const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : "n/a");
const verdict = (met) => (met === undefined ? "" : met ? "met" : "**missed**");
const row = (figure, measured, floor, comparison, target, met) =>
  rows.push(`| ${figure} | ${measured} | ${floor} | ${comparison} | ${target} | ${verdict(met)} |`);

async function step(name, action) {
  process.stderr.write(`==> ${name}\n`);
  try {
    await action();
  } catch (error) {
    row(name, "failed", "", "", "", undefined);
    process.stderr.write(`${name} failed: ${error.message}\n`);
  }
}

async function programOutput(program, args, extra = {}) {
  const { stdout } = await run(program, args, { maxBuffer: 64 << 20, ...extra });
  return stdout;
}

await step("start-up, memory, long chat", async () => {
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
    `+${fixed(shell.memory - floor.memory, 1)} MB`,
    "≤ floor + 40 MB",
    shell.memory - floor.memory <= 40,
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
});

await step("backend relay", async () => {
  const output = await programOutput(join(build, "bin/bench/backend-stream"), ["20000", options.rounds]);
  const perToken = Number(output.match(/added latency per token:\s+(-?[\d.]+) us/)[1]);
  const events = Number(output.match(/sustained events per second:\s+([\d.]+)/)[1]);
  row("Backend relay: added time per token (µs)", fixed(perToken, 2), "fake Ollama read directly", "", "", undefined);
  row("Backend relay: events per second", fixed(events), "", "", "", undefined);
});

await step("interface streaming", async () => {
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
});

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

console.log("| Figure | Measured | Floor | Against the floor | Target | |");
console.log("|---|---|---|---|---|---|");
for (const line of rows) console.log(line);
