// A small W3C WebDriver client over fetch: only the commands the journey uses.

const elementKey = "element-6066-11e4-a52e-4f735466cecf";
export const enterKey = "\uE007";
export const shiftKey = "\uE008";
// The element the screenshot keeps changing, so that WebKit paints again.
const paintMarkId = "webdriver-paint-mark";

export class WebDriverSession {
  constructor(serverAddress, sessionId) {
    this.serverAddress = serverAddress;
    this.sessionId = sessionId;
  }

  /** Starts `binary` through the driver at `serverAddress` and opens a session on its window. */
  static async start(serverAddress, binary, args = []) {
    const value = await send(serverAddress, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new WebDriverSession(serverAddress, value.sessionId);
  }

  command(method, path, body) {
    return send(this.serverAddress, method, `/session/${this.sessionId}${path}`, body);
  }

  /** The first element matching `xpath` that the page shows (laid out, visible, not transparent), or undefined. */
  async findShown(xpath) {
    const found = await this.command("POST", "/execute/sync", {
      script: `const matches = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
        for (let index = 0; index < matches.snapshotLength; index += 1) {
          const element = matches.snapshotItem(index);
          if (element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return element;
        }
        return null;`,
      args: [xpath],
    });
    return found ? new Element(this, found[elementKey]) : undefined;
  }

  /** The element a synchronous page script returns; Element arguments reach the script as elements. */
  async elementFrom(script, ...args) {
    const found = await this.command("POST", "/execute/sync", {
      script,
      args: args.map((value) => (value instanceof Element ? { [elementKey]: value.id } : value)),
    });
    if (!found) throw new Error("the page script found no element");
    return new Element(this, found[elementKey]);
  }

  /** Runs `script` (a function body receiving `args`) in the page and returns its JSON result. */
  run(script, ...args) {
    return this.command("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      args,
    }).then((answer) => {
      if (!answer.ok) throw new Error(`the page script failed: ${answer.error}`);
      return answer.value;
    });
  }

  /** Presses `keys` together (in order) and lets them go in reverse, as a person presses Shift+Enter. */
  async pressKeys(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
    await this.command("DELETE", "/actions");
  }

  /**
   * The window as a PNG. WebKit takes it once the page has painted again, and
   * a page drawn by the CPU (the main window's) paints only when something on
   * it changes: at rest, with no caret blinking and nothing moving, the
   * command would wait for good. A one-pixel mark that changes every frame
   * while the picture is taken gives it that paint.
   */
  async screenshot() {
    await this.run(`
      const mark = document.createElement("div");
      mark.id = "${paintMarkId}";
      mark.setAttribute("aria-hidden", "true");
      mark.style.cssText = "position: fixed; right: 0; bottom: 0; width: 1px; height: 1px; pointer-events: none; z-index: 2147483647";
      document.documentElement.append(mark);
      let frame = 0;
      const change = () => {
        mark.style.backgroundColor = frame++ % 2 ? "rgba(0, 0, 0, 0.01)" : "rgba(0, 0, 0, 0.02)";
        mark.dataset.frame = String(requestAnimationFrame(change));
      };
      change();`);
    try {
      return Buffer.from(await this.command("GET", "/screenshot"), "base64");
    } finally {
      await this.run(`
        const mark = document.getElementById("${paintMarkId}");
        if (mark) {
          cancelAnimationFrame(Number(mark.dataset.frame));
          mark.remove();
        }`);
    }
  }

  refresh() {
    return this.command("POST", "/refresh", {});
  }

  url() {
    return this.command("GET", "/url");
  }

  title() {
    return this.command("GET", "/title");
  }

  /** Every window's handle; the shell's own windows are all here, not only the first. */
  windowHandles() {
    return this.command("GET", "/window/handles");
  }

  windowHandle() {
    return this.command("GET", "/window");
  }

  switchToWindow(handle) {
    return this.command("POST", "/window", { handle });
  }

  /** Commands go into the frame `element` shows until switchToParentFrame. */
  switchToFrame(element) {
    return this.command("POST", "/frame", { id: { [elementKey]: element.id } });
  }

  switchToParentFrame() {
    return this.command("POST", "/frame/parent", {});
  }

  async end() {
    await send(this.serverAddress, "DELETE", `/session/${this.sessionId}`).catch(() => {});
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  click() {
    return this.session.command("POST", `/element/${this.id}/click`, {});
  }

  type(text) {
    return this.session.command("POST", `/element/${this.id}/value`, { text });
  }

  clear() {
    return this.session.command("POST", `/element/${this.id}/clear`, {});
  }

  text() {
    return this.session.command("GET", `/element/${this.id}/text`);
  }

  property(name) {
    return this.session.command("GET", `/element/${this.id}/property/${name}`);
  }

  isEnabled() {
    return this.session.command("GET", `/element/${this.id}/enabled`);
  }
}

async function send(serverAddress, method, path, body) {
  const response = await fetch(`${serverAddress}${path}`, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    const error = answer.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error.error ?? response.status} ${error.message ?? ""}`.trim());
  }
  return answer.value;
}
