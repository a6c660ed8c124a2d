// The journey of a person through the product, step by step. A step whose
// page another change is still building names it in `landsWith` and reports
// itself as skipped while that page's entry point is not in the window; once
// the page lands, the step runs like any other (and should then lose its
// `landsWith`).

import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { isRunning, sidecarProcess, waitUntil } from "./processes.mjs";
import { literal } from "./person.mjs";
import { enterKey, shiftKey } from "./webdriver-client.mjs";

const profileName = "journey";
const model = "qwen3:8b";
const firstPromptTopic = "lighthouse";

async function backendRuntime(journey) {
  return journey.session.run("return await window.__KAVRI_BRIDGE__.invoke('backend_runtime');");
}

// Types the prompt, its lines parted by Shift+Enter, and, once the composer
// can send (it cannot while the page is still reading the chat or the
// models), presses Enter.
async function sendPrompt(journey, text) {
  const { person } = journey;
  const [firstLine, ...moreLines] = text.split("\n");
  await person.typeInto("Prompt", firstLine);
  for (const line of moreLines) {
    await journey.session.pressKeys(shiftKey, enterKey);
    if (line !== "") await (await person.field("Prompt")).type(line);
  }
  const send = await person.button("Send");
  await waitUntil("the Send button to be enabled", () => send.isEnabled());
  await (await person.field("Prompt")).type(enterKey);
}

function savedAnswer(containing) {
  return `//*[contains(@class,'vude-message-assistant') and @data-history-index][contains(normalize-space(.), '${containing}')]`;
}

async function waitForSavedAnswer(journey, containing) {
  const answer = await journey.person.find(savedAnswer(containing), `the saved answer with "${containing}"`);
  await journey.person.button("Send");
  return answer;
}

async function windowAppears(journey) {
  await journey.person.seeText("Local AI workspace");
  const address = await journey.session.url();
  if (!address.startsWith("kavri://localhost/")) throw new Error(`the window shows ${address}`);
}

async function createProfile(journey) {
  const { person } = journey;
  await person.seeText("Welcome to Kavri Vude");
  await journey.screenshot("first-run-wizard");
  await person.typeInto("Profile name", profileName);
  await person.press("Create");
  await person.seeText(`Profile "${profileName}" created.`);
  await person.press("Start chatting");
  await person.waitUntilGone(`//*[normalize-space(text())='Welcome to Kavri Vude']`, "the wizard to close");
}

async function chooseModel(journey) {
  await journey.person.choose(model);
  await journey.person.find(`//select[option[normalize-space(.)='${model}']]`, "the model drop-down");
  const chosen = await journey.session.run(
    `return [...document.querySelectorAll("select")].some((select) => select.value === args[0]);`,
    model,
  );
  if (!chosen) throw new Error(`${model} is not the chosen model`);
}

async function answerStreamsAndRenders(journey) {
  // The fake Ollama holds the answer after four words until released, so the
  // half-streamed answer is on screen for certain.
  await sendPrompt(
    journey,
    `[[hold_after:4]][[answer:The keeper of the **${firstPromptTopic}** writes \`light()\` every night]] Tell me about the ${firstPromptTopic}`,
  );
  await journey.person.find(
    `//*[contains(@class,'vude-message-assistant')][contains(normalize-space(.), 'The keeper of the')]`,
    "the answer streaming in",
  );
  await journey.screenshot("answer-streaming");
  await fetch(`${journey.fakeOllama}/_fake/release`, { method: "POST" });
  await waitForSavedAnswer(journey, "every night");
  await journey.person.find(
    `${savedAnswer("every night")}//strong[normalize-space(.)='${firstPromptTopic}']`,
    "bold text rendered",
  );
  await journey.person.find(
    `${savedAnswer("every night")}//code[normalize-space(.)='light()']`,
    "inline code rendered",
  );
}

async function secondChatAndSearchBack(journey) {
  const { person } = journey;
  await person.press("New chat");
  await chooseModel(journey);
  await sendPrompt(journey, "[[answer:A second chat about the harbour]] Tell me about the harbour");
  await waitForSavedAnswer(journey, "about the harbour");
  await journey.screenshot("second-chat");
  await person.press("Search chats");
  await person.typeInto("Search this chat and all chats", firstPromptTopic);
  await person.seeText("Other conversations");
  const hit = await person.find(
    `//*[@role='dialog']//*[contains(@class,'search-highlight')][normalize-space(.)='${firstPromptTopic}']`,
    "a hit in the first chat",
  );
  await journey.screenshot("search-palette");
  await hit.click();
  await waitForSavedAnswer(journey, "every night");
}

async function settingsOpens(journey) {
  await journey.person.press("Settings");
  await journey.person.find(`//nav[@aria-label='Settings sections']`, "the settings sections");
  await journey.person.seeText("Interface preferences and conversation behavior.");
  await journey.screenshot("settings");
  await journey.person.press("Workspace");
  await journey.person.field("Prompt");
}

async function openANewChat(journey) {
  await journey.person.press("Workspace");
  await journey.person.press("New chat");
  await chooseModel(journey);
}

async function answerInANewChat(journey, prompt, containing) {
  await openANewChat(journey);
  await sendPrompt(journey, prompt);
  return waitForSavedAnswer(journey, containing);
}

async function fakeOllamaControl(journey, method, path, body) {
  const response = await fetch(`${journey.fakeOllama}${path}`, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`the fake Ollama refused ${method} ${path}: ${response.status}`);
}

async function diagnosticsShowThreeRuns(journey) {
  const { person, session } = journey;
  // Two chats have run so far; a third chat makes three runs, one per chat.
  await answerInANewChat(journey, "[[tokens:24]] Count for me", "t24");
  await person.press("Diagnostics");
  await person.seeText("Recent run metrics");
  const cards = await waitUntil("three completed run cards", async () => {
    const shown = await session.run(
      `return [...document.querySelectorAll(".kavri-run-card")].map((card) => ({
        status: card.querySelector(".kavri-status-pill")?.textContent.trim(),
        metrics: Object.fromEntries([...card.querySelectorAll(".kavri-run-metric")].map(
          (metric) => [metric.querySelector("dt").textContent, metric.querySelector("dd").textContent])),
      }));`,
    );
    return shown.length === 3 && shown.every((card) => card.status === "completed") ? shown : undefined;
  });
  for (const { metrics } of cards) {
    if (!/^[1-9][\d,]*$/.test(metrics["Output tokens"]) || !/^\d+(\.\d+)? m?s$/.test(metrics.Total))
      throw new Error(`a run card shows no metrics of its run: ${JSON.stringify(metrics)}`);
  }
  return cards.map(({ metrics }) => `${metrics["Output tokens"]} tokens in ${metrics.Total}`).join(", ");
}

async function discoveryShowsPullProgress(journey) {
  const { person } = journey;
  // Held part-way through its first layer, so the progress stays on screen;
  // the lines come slower than the backend passes progress on (one per 100 ms
  // of the same status), so the last one before the hold is shown too.
  await fakeOllamaControl(journey, "PUT", "/_fake/pull", { hold_after: 4, delay_ms: 250 });
  try {
    await person.press("Discovery");
    const pull = await person.find(
      `//li[contains(@class,'kavri-discovery-row')]//button[starts-with(@aria-label, 'Pull ')]`,
      "a model to pull",
    );
    const model = (await pull.property("ariaLabel")).slice("Pull ".length);
    await pull.click();
    const progress = await person.find(
      `//*[@role='progressbar'][@aria-label=${literal(`${model} pull progress`)}]/..//*[contains(@class,'kavri-pull-bytes')][not(starts-with(normalize-space(.), '0 B'))]`,
      `the progress of pulling ${model}`,
    );
    const shown = await progress.text();
    await journey.screenshot("discovery-pull-in-progress");
    await fakeOllamaControl(journey, "POST", "/_fake/release");
    // Once pulled, the model leaves the pull candidates for the installed ones.
    await (await person.find(`//*[@role='tab'][starts-with(normalize-space(.), 'Installed')]`, "the Installed tab")).click();
    await person.find(`//li[@data-model=${literal(model)}]`, `${model} among the installed models`);
    return `${model} showed ${JSON.stringify(shown)} on its way`;
  } finally {
    await fakeOllamaControl(journey, "DELETE", "/_fake/pull");
  }
}

/** Sends a prompt answered by one code block, presses its Run and goes into the window that opens. */
async function runBlockInItsWindow(journey, language, codeLines) {
  const { person, session } = journey;
  const mainWindow = await session.windowHandle();
  const fence = "```";
  await answerInANewChat(
    journey,
    `[[answer:Try this:\n\n${fence}${language}\n${codeLines.join("\n")}\n${fence}\n\nDone.]] show me`,
    "Done.",
  );
  const windowsBefore = await session.windowHandles();
  const run = await person.find(`${savedAnswer("Done.")}//button[normalize-space(.)='Run']`, "the block's Run button");
  // The conversation may still be scrolling the new answer into place.
  await waitUntil("the Run button to take the click", async () => {
    await run.click();
    return true;
  });
  const runnerWindow = await waitUntil("the runner window", async () =>
    (await session.windowHandles()).find((handle) => !windowsBefore.includes(handle)),
  );
  await session.switchToWindow(runnerWindow);
  await waitUntil("the runner page", async () => /#\/runner\/[0-9a-f]{16}$/.test(await session.url()));
  return mainWindow;
}

/** Closes the runner window as a person does and goes back to the main window. */
async function closeRunnerWindow(journey, title, mainWindow) {
  const { session } = journey;
  const windowsBefore = await session.windowHandles();
  await journey.closeWindow(title);
  await waitUntil("the runner window to close", async () => (await session.windowHandles()).length < windowsBefore.length);
  await session.switchToWindow(mainWindow);
}

async function htmlPreviewRunsItsScript(journey) {
  const { person, session } = journey;
  const mainWindow = await runBlockInItsWindow(journey, "html", [
    "<h1>Preview</h1><p id=result>Script blocked</p><script>",
    "let storage; try { localStorage.length; storage = 'open'; } catch (error) { storage = 'refused'; }",
    "document.getElementById('result').textContent = `Script ran: bridge ${typeof window.__KAVRI_BRIDGE__}, storage ${storage}`;",
    "</script>",
  ]);
  const frame = await person.find(`//iframe[@title='Kavri runner preview']`, "the HTML preview");
  await session.switchToFrame(frame);
  try {
    await person.seeText("Script ran: bridge undefined, storage refused");
  } finally {
    await session.switchToParentFrame();
  }
  await journey.screenshot("runner-html-preview");
  await closeRunnerWindow(journey, "Kavri Run - html", mainWindow);
}

async function pythonRunsInTheRunnerWindow(journey) {
  const { person, session } = journey;
  const mainWindow = await runBlockInItsWindow(journey, "python", ["print('hello from the sandbox')", "print(6 * 7)"]);
  await person.find(`//*[@role='status'][normalize-space(.)='Done']`, "the run to finish");
  const output = await (await person.find(`//*[@role='log']`, "the program output")).text();
  if (!output.includes("hello from the sandbox") || !/\b42\b/.test(output))
    throw new Error(`the runner window shows ${JSON.stringify(output)}`);
  const footer = await session.run(
    `return [...document.querySelectorAll(".kavri-runner-footer > span")].map((part) => part.textContent).join(" · ");`,
  );
  await journey.screenshot("runner-python");
  await closeRunnerWindow(journey, "Kavri Run - python", mainWindow);
  return footer;
}

async function backendGet(journey, path) {
  const runtime = await backendRuntime(journey);
  const response = await fetch(`http://${runtime.host}:${runtime.port}${path}`, {
    headers: { "X-Kavri-Instance-Token": runtime.token },
  });
  if (!response.ok) throw new Error(`GET ${path} answered ${response.status}`);
  return response.json();
}

// The open chat leaves as a JSON file through the shell (the journey's shell
// saves into its exports folder instead of asking), and comes back through
// Settings as a profile of its own, with the same messages.
async function exportThenImportAsANewProfile(journey) {
  const { person } = journey;
  await person.press("Export chat");
  await (await person.find(`//*[@role='menuitem'][normalize-space(.)='JSON (.json)']`, "the JSON entry")).click();
  const notice = await person.find(`//*[starts-with(normalize-space(.), 'Saved to ')]`, "the saved notice");
  const savedTo = (await notice.text()).trim().replace(/^Saved to /, "");
  if (!savedTo.startsWith(journey.exportsFolder)) throw new Error(`the export went to ${savedTo}`);
  await waitUntil("the export file", () => existsSync(savedTo));
  const exported = JSON.parse(readFileSync(savedTo, "utf8"));
  const chat = exported.profiles?.[0]?.chats?.[0];
  if (exported.format !== "kavri-vude-export" || !chat?.messages?.length)
    throw new Error(`the export holds no chat: ${JSON.stringify(exported).slice(0, 200)}`);
  await journey.screenshot("chat-exported");

  await person.press("Settings");
  await person.press("Data");
  await person.button("Choose file…");
  // The chooser itself is hidden behind that button; WebDriver hands a file
  // to a file input directly, as the system's dialog would.
  const chooser = await journey.session.elementFrom(
    `return document.querySelector("input[type=file][aria-label='Export file to import']");`,
  );
  await chooser.type(savedTo);
  await person.seeText(basename(savedTo));
  await person.press("As a new profile");
  await person.typeInto("New profile name", "journey-copy");
  await person.press("Import");
  await person.seeText(`Imported 1 chat (${chat.messages.length} messages) into journey-copy.`);
  await journey.screenshot("chat-imported");

  const copies = await backendGet(journey, "/threads?user_id=journey-copy");
  if (copies.length !== 1) throw new Error(`journey-copy holds ${copies.length} chats`);
  const [copy] = copies;
  const history = await backendGet(journey, `/threads/${encodeURIComponent(copy.thread_id)}/history?user_id=journey-copy`);
  const contents = (list) => list.map((message) => message.content).join("\n");
  if (contents(history.messages ?? history) !== contents(chat.messages))
    throw new Error("the imported chat's messages differ from the exported ones");
  await person.press("Workspace");
  await person.field("Prompt");
  return `${chat.messages.length} messages out to ${basename(savedTo)} and back`;
}

// A copy made by hand comes back over the live data; the app goes on with the
// restored chats and keeps what it replaced as a copy of its own.
async function backUpThenRestore(journey) {
  const { person } = journey;
  await person.press("Settings");
  await person.press("Data");
  await person.press("Back up now");
  const made = await person.find(`//*[starts-with(normalize-space(.), 'Backed up as ')]`, "the backup's notice");
  const name = (await made.text()).trim().replace(/^Backed up as /, "").replace(/\.$/, "");
  await person.find(`//ul[@aria-label='Backups']//*[starts-with(normalize-space(.), 'Made by hand')]`, "the backup in the list");
  await journey.screenshot("backup-made");
  await (await person.find(`//button[starts-with(@aria-label, 'Restore backup from ')]`, "its Restore button")).click();
  await person.press("Restore backup");
  await person.find(`//*[starts-with(normalize-space(.), 'Restored. Your data from before is kept as ')]`, "the restore's notice");
  await journey.screenshot("backup-restored");

  const { backups } = await backendGet(journey, "/backups");
  const reasons = backups.map((backup) => backup.reason).sort();
  if (!backups.some((backup) => backup.name === name) || reasons.join() !== "manual,restore")
    throw new Error(`the backups are ${JSON.stringify(backups.map((backup) => [backup.name, backup.reason]))}`);
  if ((await backendGet(journey, "/threads?user_id=journey-copy")).length !== 1)
    throw new Error("the restored data lost the imported profile's chat");
  await person.press("Workspace");
  await person.field("Prompt");
  return `restored ${name}`;
}

// A copy of the npm tool servers and a folder of notes outside the journey's
// private home: a backend run by root hands its sandboxes to "nobody", who
// must be able to read both, as a person's own sandbox reads theirs.
function toolServerFiles() {
  const scratch = mkdtempSync(join(tmpdir(), "kavri-journey-tools-"));
  chmodSync(scratch, 0o755);
  const servers = fileURLToPath(new URL("../mcp-servers/node_modules", import.meta.url));
  if (!existsSync(servers)) throw new Error(`the npm tool servers are not installed in ${servers}`);
  cpSync(servers, join(scratch, "node_modules"), { recursive: true });
  const notes = join(scratch, "notes");
  mkdirSync(notes, { mode: 0o755 });
  writeFileSync(join(notes, "harbour.txt"), "Boats in at six.\n", { mode: 0o644 });
  writeFileSync(join(notes, "lighthouse.txt"), "Lamp checked.\n", { mode: 0o644 });
  const server = join(scratch, "node_modules", "@modelcontextprotocol", "server-filesystem", "dist", "index.js");
  return { notes, server };
}

function dialogField(journey, label) {
  return journey.person.find(
    `//*[@role='dialog']//label[span[normalize-space(.)=${literal(label)}]]//*[self::input or self::textarea]`,
    `the dialog's field "${label}"`,
  );
}

async function askForAToolCall(journey, notes, decision) {
  await sendPrompt(journey, `What is in my notes?\ncall:list_directory {"path": "${notes}"}`);
  return journey.person.find(
    `//button[normalize-space(.)=${literal(decision)}][not(@disabled)]`,
    `the pending call's "${decision}"`,
  );
}

// The person adds the filesystem server with one folder granted read-only,
// turns tools on for a new chat, and the model's call waits for them: allowed
// once, its listing reaches the answer; denied, the model is told so.
async function aToolCallWaitsForThePerson(journey) {
  const { person } = journey;
  const { notes, server } = toolServerFiles();
  await person.press("Settings");
  await person.press("Connections");
  await person.press("Add server");
  await (await dialogField(journey, "Name")).type("Notes");
  await (await dialogField(journey, "Command")).type("node");
  await (await dialogField(journey, "Arguments, one per line")).type(`${server}${enterKey}${notes}`);
  await person.press("Add folder");
  await person.typeInto("Folder 1", notes);
  await journey.screenshot("tool-server-dialog");
  await (await person.find(`//*[@role='dialog']//button[normalize-space(.)='Add server']`, "the dialog's Add server")).click();
  await person.waitUntilGone(`//*[@role='dialog']`, "the dialog to close");
  await person.press("Start");
  await person.find(`//ul[@aria-label='Tools of Notes']//*[normalize-space(.)='List Directory']`, "the server's tools");
  await journey.screenshot("tool-server-running");

  await openANewChat(journey);
  await person.press("Tools off");
  await person.press("Use tools in this chat");
  await person.button("Tools on");
  const allow = await askForAToolCall(journey, notes, "Allow once");
  await journey.screenshot("tool-call-pending");
  await allow.click();
  await waitForSavedAnswer(journey, "harbour.txt");
  await (await person.find(`//button[starts-with(normalize-space(.), 'Result · ')]`, "the folded result")).click();
  await journey.screenshot("tool-call-allowed");

  const deny = await askForAToolCall(journey, notes, "Deny");
  await deny.click();
  await waitForSavedAnswer(journey, "The person denied this tool call.");
  await journey.screenshot("tool-call-denied");
  return `listed ${notes} once allowed, then denied`;
}

async function restartAfterSidecarDies(journey) {
  const before = await backendRuntime(journey);
  const sidecar = sidecarProcess(before.port);
  if (!sidecar) throw new Error(`no sidecar listens on port ${before.port}`);
  process.kill(sidecar, "SIGKILL");
  await waitUntil("the sidecar to die", () => !isRunning(sidecar));
  // The frame keeps its last status for the life of the page, so the loss
  // shows once the page is loaded again (after the start-up grace period).
  await journey.session.refresh();
  await journey.person.seeText("Backend offline");
  await journey.screenshot("backend-offline");
  await journey.person.press("Restart backend");
  const after = await waitUntil("a new sidecar", async () => {
    const runtime = await backendRuntime(journey);
    return runtime.port !== before.port && sidecarProcess(runtime.port) ? runtime : undefined;
  });
  await journey.person.waitUntilGone(`//*[normalize-space(text())='Backend offline']`, "the offline state to end");
  journey.sidecarPort = after.port;
  await sendPrompt(journey, "[[answer:Back online and answering]] Are you there?");
  await waitForSavedAnswer(journey, "Back online and answering");
}

async function closingEndsTheSidecar(journey) {
  const runtime = await backendRuntime(journey);
  const sidecar = sidecarProcess(runtime.port);
  if (!sidecar) throw new Error(`no sidecar listens on port ${runtime.port}`);
  await journey.closeWindow("Kavri Vude");
  await waitUntil("the sidecar to end", () => !isRunning(sidecar));
  await waitUntil("the shell to end", () => !journey.shellIsRunning());
  journey.windowClosed = true;
}

export const journeySteps = [
  { name: "window appears", run: windowAppears },
  { name: "first run: create a profile", run: createProfile },
  { name: "choose a model", run: chooseModel },
  { name: "send a prompt: the answer streams and renders", run: answerStreamsAndRenders },
  { name: "second chat, then search back to the first", run: secondChatAndSearchBack },
  { name: "Settings opens", run: settingsOpens },
  { name: "Diagnostics after three runs shows their metrics", run: diagnosticsShowThreeRuns },
  { name: "Discovery shows a model pull's progress", run: discoveryShowsPullProgress },
  { name: "an HTML block's preview runs its script, with no bridge or storage", run: htmlPreviewRunsItsScript },
  { name: "a Python block runs in its own window with the sandbox's output", run: pythonRunsInTheRunnerWindow },
  { name: "export a chat, import it as a new profile", run: exportThenImportAsANewProfile },
  { name: "back up by hand, then restore that backup", run: backUpThenRestore },
  { name: "a tool call waits for the person: allowed once, then denied", run: aToolCallWaitsForThePerson },
  { name: "sidecar killed: offline, restart from the frame, chat again", run: restartAfterSidecarDies },
  { name: "closing the window ends the sidecar", run: closingEndsTheSidecar },
];
