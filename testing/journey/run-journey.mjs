#!/usr/bin/env node
// The real-window journey: the real shell and backend against the fake
// Ollama, in a private Xvfb, driven through WebKitWebDriver. Screenshots of
// every step go to the artifacts folder.
//
//   node run-journey.mjs --shell PATH --fake-ollama PATH --close-window PATH --artifacts DIR
//
// The shell accepts the driver only because the journey starts it with
// KAVRI_WEBDRIVER_AUTOMATION=1.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { parseArgs } from "node:util";
import { journeySteps } from "./journey-steps.mjs";
import { Person } from "./person.mjs";
import {
  childProcess,
  isRunning,
  startDisplay,
  startFakeOllama,
  startWebDriver,
  waitUntil,
  windowEnvironment,
} from "./processes.mjs";
import { WebDriverSession } from "./webdriver-client.mjs";

const { values: options } = parseArgs({
  options: {
    shell: { type: "string" },
    "fake-ollama": { type: "string" },
    "close-window": { type: "string" },
    artifacts: { type: "string" },
  },
});
for (const required of ["shell", "fake-ollama", "close-window", "artifacts"]) {
  if (!options[required]) {
    console.error(
      `usage: run-journey.mjs --shell PATH --fake-ollama PATH --close-window PATH --artifacts DIR (missing --${required})`,
    );
    process.exit(2);
  }
}

const home = mkdtempSync(join(tmpdir(), "kavri-journey-"));
const runtimeFolder = join(home, "runtime");
mkdirSync(runtimeFolder, { mode: 0o700 });
const exportsFolder = join(home, "exports");
mkdirSync(exportsFolder);
rmSync(options.artifacts, { recursive: true, force: true });
mkdirSync(options.artifacts, { recursive: true });

const started = [];
let failed = false;
try {
  const display = await startDisplay();
  started.push(display.program);
  const fake = await startFakeOllama(options["fake-ollama"]);
  started.push(fake.program);
  const environment = {
    ...windowEnvironment({ display: display.display, home, runtimeFolder, ollamaAddress: fake.address }),
    KAVRI_WEBDRIVER_AUTOMATION: "1",
    KAVRI_AUTOMATION_SAVE_FOLDER: exportsFolder,
  };
  const driver = await startWebDriver(environment);
  started.push(driver.program);

  const session = await WebDriverSession.start(driver.address, options.shell);
  const shellProcess = childProcess(driver.program.child.pid);
  let shot = 0;
  const journey = {
    session,
    person: new Person(session),
    fakeOllama: fake.address,
    exportsFolder,
    windowClosed: false,
    async screenshot(name) {
      shot += 1;
      const file = join(options.artifacts, `${String(shot).padStart(2, "0")}-${name}.png`);
      // Two frames, so that what the page holds has been painted.
      await session.run("await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));");
      writeFileSync(file, await session.screenshot());
    },
    async closeWindow(title) {
      await promisify(execFile)(options["close-window"], [title], { env: environment });
    },
    shellIsRunning: () => shellProcess !== undefined && isRunning(shellProcess),
  };

  for (const step of journeySteps) {
    const began = Date.now();
    try {
      const outcome = await step.run(journey);
      if (outcome === "skipped") {
        console.log(`skipped  ${step.name} (not in this build yet: ${step.landsWith})`);
        continue;
      }
      if (!journey.windowClosed) await journey.screenshot(step.name.replace(/[^a-z0-9]+/gi, "-").toLowerCase());
      console.log(`passed   ${step.name} (${Date.now() - began} ms)${outcome ? `: ${outcome}` : ""}`);
    } catch (error) {
      failed = true;
      console.log(`FAILED   ${step.name}: ${error.message}`);
      await journey.screenshot("failure").catch(() => {});
      break;
    }
  }
  // Ended as the system would end it, so that it stops its sidecar, before
  // the driver ends the session (which kills the shell outright).
  if (shellProcess && isRunning(shellProcess)) {
    process.kill(shellProcess, "SIGTERM");
    await waitUntil("the shell to end", () => !isRunning(shellProcess));
  }
  await session.end();
} catch (error) {
  failed = true;
  console.log(`FAILED   ${error.message}`);
} finally {
  for (const program of started.reverse()) await program.stop();
  rmSync(home, { recursive: true, force: true });
}
console.log(`screenshots: ${options.artifacts}`);
process.exit(failed ? 1 : 0);
