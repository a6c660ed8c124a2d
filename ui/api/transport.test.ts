import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, refusedConnection, runtimeRecord } from "./fake-backend";

// Discovery state lives for the page, so every test loads fresh modules.
async function loadTransport() {
  const request = await import("./request");
  const discovery = await import("./runtime-discovery");
  const readiness = await import("./readiness");
  const errors = await import("./error-contract");
  return { ...request, ...discovery, ...readiness, ...errors };
}

beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

describe("runtime discovery", () => {
  test("concurrent requests before any discovery share one native call", async () => {
    let answerShell: (record: unknown) => void = () => {};
    const invoke = installFakeShell({
      backend_runtime: () => new Promise((resolve) => (answerShell = resolve)),
    });
    const sent = installFakeFetch(() => jsonResponse({ ok: true }));
    const { request } = await loadTransport();

    const first = request("/status");
    const second = request("/models");
    answerShell(runtimeRecord(4100));

    await expect(Promise.all([first, second])).resolves.toEqual([{ ok: true }, { ok: true }]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("backend_runtime", {});
    expect(sent.map((entry) => entry.url)).toEqual(["http://127.0.0.1:4100/status", "http://127.0.0.1:4100/models"]);
  });

  test("a shell without a record fails every request until the cache is reset", async () => {
    const invoke = installFakeShell({
      backend_runtime: () => Promise.reject("Kavri backend runtime is not available."),
    });
    const sent = installFakeFetch(() => jsonResponse({}));
    const { request, resetRuntimeDiscovery } = await loadTransport();

    await expect(request("/status")).rejects.toThrow("Kavri backend runtime is unavailable.");
    await expect(request("/models")).rejects.toThrow("Kavri backend runtime is unavailable.");
    expect(invoke).toHaveBeenCalledTimes(1);

    resetRuntimeDiscovery();
    await expect(request("/status")).rejects.toThrow("Kavri backend runtime is unavailable.");
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(sent).toHaveLength(0);
  });

  test("an error object from the bridge is the discovery's failure", async () => {
    installFakeShell({ backend_runtime: () => Promise.reject(new Error("Bridge torn down")) });
    installFakeFetch(() => jsonResponse({}));
    const { discoverRuntime } = await loadTransport();
    await expect(discoverRuntime()).rejects.toThrow("Bridge torn down");
  });

  test("without a shell the failure says so", async () => {
    installFakeFetch(() => jsonResponse({}));
    const { discoverRuntime } = await loadTransport();
    const { NO_SHELL_MESSAGE } = await import("./bridge");
    await expect(discoverRuntime()).rejects.toThrow(NO_SHELL_MESSAGE);
  });

  test("once the shell stops answering, the last good record is used again", async () => {
    let shellAnswers = true;
    installFakeShell({
      backend_runtime: () =>
        shellAnswers ? Promise.resolve(runtimeRecord(4100)) : Promise.reject("Backend runtime lock is poisoned."),
    });
    installFakeFetch(() => jsonResponse({}));
    const { discoverRuntime, resetRuntimeDiscovery } = await loadTransport();

    await discoverRuntime();
    shellAnswers = false;
    resetRuntimeDiscovery();
    await expect(discoverRuntime()).resolves.toEqual(runtimeRecord(4100));
  });

  test("base address is the host and port without a trailing slash", async () => {
    const { baseAddress } = await loadTransport();
    expect(baseAddress(runtimeRecord(51234))).toBe("http://127.0.0.1:51234");
  });
});

describe("authenticated request", () => {
  test("headers: JSON content type on every request, the token when there is one, caller's headers win", async () => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100, "secret")) });
    const sent = installFakeFetch(() => jsonResponse({}));
    const { request } = await loadTransport();

    await request("/status");
    await request("/users", { method: "POST", body: "{}", headers: { "content-type": "text/plain" } });

    expect(sent[0].headers.get("Content-Type")).toBe("application/json");
    expect(sent[0].headers.get("X-Kavri-Instance-Token")).toBe("secret");
    expect(sent[1].method).toBe("POST");
    expect(sent[1].body).toBe("{}");
    expect(sent[1].headers.get("Content-Type")).toBe("text/plain");
  });

  test("an empty token sends no token header at all", async () => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100, "")) });
    const sent = installFakeFetch(() => jsonResponse({}));
    const { request } = await loadTransport();
    await request("/status");
    expect(sent[0].headers.has("X-Kavri-Instance-Token")).toBe(false);
  });

  test("a request against a moved backend re-discovers and succeeds on its second send", async () => {
    const records = [runtimeRecord(4100, "old"), runtimeRecord(4200, "new")];
    const invoke = installFakeShell({
      backend_runtime: () => Promise.resolve(records.shift() ?? runtimeRecord(4200, "new")),
    });
    const sent = installFakeFetch((request) =>
      request.url.startsWith("http://127.0.0.1:4100") ? refusedConnection() : jsonResponse({ run_id: "r1" }),
    );
    const { request } = await loadTransport();

    await expect(request("/vude", { method: "POST", body: '{"prompt":"hi"}' })).resolves.toEqual({ run_id: "r1" });
    expect(sent.map(({ url, method, body }) => [url, method, body])).toEqual([
      ["http://127.0.0.1:4100/vude", "POST", '{"prompt":"hi"}'],
      ["http://127.0.0.1:4200/vude", "POST", '{"prompt":"hi"}'],
    ]);
    expect(sent[1].headers.get("X-Kavri-Instance-Token")).toBe("new");
    expect(invoke).toHaveBeenCalledTimes(2);

    await request("/status");
    expect(sent[2].url).toBe("http://127.0.0.1:4200/status");
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  test("a failure against an unchanged backend costs one re-discovery and is not re-sent", async () => {
    const invoke = installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    const sent = installFakeFetch(() => jsonResponse({ detail: "Unknown chat." }, 404, "Not Found"));
    const { request } = await loadTransport();

    await expect(request("/threads/x/history")).rejects.toThrow("Unknown chat.");
    expect(sent).toHaveLength(1);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  test("the second send's outcome is final, also when it fails", async () => {
    const records = [runtimeRecord(4100), runtimeRecord(4200)];
    installFakeShell({ backend_runtime: () => Promise.resolve(records.shift() ?? runtimeRecord(4300)) });
    const sent = installFakeFetch(() => refusedConnection());
    const { request } = await loadTransport();
    await expect(request("/status")).rejects.toThrow("Failed to fetch");
    expect(sent).toHaveLength(2);
  });

  test("a 2xx answer with an empty body fails as not JSON, after one re-discovery", async () => {
    const invoke = installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    installFakeFetch(() => new Response("", { status: 200 }));
    const { request } = await loadTransport();
    await expect(request("/status")).rejects.toBeInstanceOf(SyntaxError);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  test("a 204 answer is complete without a body, sent once", async () => {
    const invoke = installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    const sent = installFakeFetch(() => new Response(null, { status: 204 }));
    const { request } = await loadTransport();
    await expect(request("/backups/a", { method: "DELETE" })).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(sent).toHaveLength(1);
  });

  const failedAnswers: Array<[string, () => Response, string]> = [
    ["a string detail", () => jsonResponse({ detail: "Profile is locked." }, 403, "Forbidden"), "Profile is locked."],
    ["detail before error", () => jsonResponse({ detail: "d", error: "e" }, 400, "Bad Request"), "d"],
    [
      "error without detail",
      () => jsonResponse({ error: "Ollama is offline." }, 503, "Service Unavailable"),
      "Ollama is offline.",
    ],
    ["a null detail falls through to error", () => jsonResponse({ detail: null, error: "e" }, 400, "Bad Request"), "e"],
    ["neither field gives the status text", () => jsonResponse({ message: "m" }, 409, "Conflict"), "Conflict"],
    ["a non-string detail as text", () => jsonResponse({ detail: 42 }, 400, "Bad Request"), "42"],
    [
      "a list detail as JSON",
      () => jsonResponse({ detail: [{ msg: "too long" }] }, 422, "Unprocessable"),
      '[{"msg":"too long"}]',
    ],
    [
      "a JSON array body gives the status text",
      () => jsonResponse(["x"], 500, "Internal Server Error"),
      "Internal Server Error",
    ],
    [
      "a charset on the JSON content type",
      () =>
        new Response('{"detail":"x"}', {
          status: 400,
          statusText: "Bad",
          headers: { "Content-Type": "application/json; charset=utf-8" },
        }),
      "x",
    ],
    [
      "a text body is the whole message",
      () => new Response("Gateway exploded\n", { status: 502, statusText: "Bad Gateway" }),
      "Gateway exploded\n",
    ],
    [
      "an empty text body is an empty message",
      () => new Response("", { status: 500, statusText: "Internal Server Error" }),
      "",
    ],
    [
      "a body announced as JSON that is not JSON is taken as text",
      () =>
        new Response("<html>oops</html>", {
          status: 500,
          statusText: "Err",
          headers: { "Content-Type": "application/json" },
        }),
      "<html>oops</html>",
    ],
  ];

  test.each(failedAnswers)("error message: %s", async (_case, answer, message) => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    installFakeFetch(answer);
    const { request, BackendRequestError } = await loadTransport();
    const failure = await request("/anything").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendRequestError);
    expect((failure as Error).message).toBe(message);
  });
});

describe("readiness and restart", () => {
  test("the readiness wait yields the first status record", async () => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    let attempts = 0;
    installFakeFetch(() => {
      attempts += 1;
      return attempts < 3 ? refusedConnection() : jsonResponse({ security: {} });
    });
    vi.useFakeTimers();
    const { waitForReadiness } = await loadTransport();

    const waiting = waitForReadiness();
    await vi.runAllTimersAsync();
    await expect(waiting).resolves.toEqual({ security: {} });
    expect(attempts).toBe(3);
  });

  test("a backend that never answers fails the wait after 30 attempts with the last failure", async () => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    const sent = installFakeFetch(() => {
      throw new TypeError(`Connection refused (${sent.length})`);
    });
    vi.useFakeTimers();
    const { waitForReadiness } = await loadTransport();

    const waiting = waitForReadiness().catch((error: unknown) => error);
    await vi.runAllTimersAsync();
    expect(await waiting).toEqual(new TypeError("Connection refused (30)"));
    expect(sent).toHaveLength(30);
    expect(sent.every((request) => request.url === "http://127.0.0.1:4100/status")).toBe(true);
  });

  test("restart asks the shell, re-discovers and waits for the new backend", async () => {
    let port = 4100;
    const invoke = installFakeShell({
      backend_runtime: () => Promise.resolve(runtimeRecord(port)),
      restart_backend: () => {
        port = 4200;
        return Promise.resolve(null);
      },
    });
    const sent = installFakeFetch((request) =>
      request.url.startsWith("http://127.0.0.1:4200")
        ? jsonResponse({ runtime_mode: "full", security: {} })
        : refusedConnection(),
    );
    const { discoverRuntime, restartBackend } = await loadTransport();
    await discoverRuntime();

    await expect(restartBackend()).resolves.toEqual({ runtime_mode: "full", security: {} });
    expect(invoke.mock.calls.map(([name]) => name)).toEqual(["backend_runtime", "restart_backend", "backend_runtime"]);
    expect(sent.map((entry) => entry.url)).toEqual(["http://127.0.0.1:4200/status"]);
  });

  test("a refused restart fails with the shell's text unchanged and keeps the discovery", async () => {
    const invoke = installFakeShell({
      backend_runtime: () => Promise.resolve(runtimeRecord(4100)),
      restart_backend: () => Promise.reject("Packaged Kavri backend sidecar was not found."),
    });
    installFakeFetch(() => jsonResponse({}));
    const { discoverRuntime, restartBackend } = await loadTransport();
    await discoverRuntime();

    await expect(restartBackend()).rejects.toBe("Packaged Kavri backend sidecar was not found.");
    await discoverRuntime();
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});

describe("failure message", () => {
  test.each([
    [new Error("Boom"), "Boom"],
    [new Error(""), "Fallback"],
    ["Shell text", "Shell text"],
    ["", "Fallback"],
    [undefined, "Fallback"],
    [{ message: "not an error object" }, "Fallback"],
  ])("%o reads as %s", async (failure, message) => {
    const { failureMessage } = await loadTransport();
    expect(failureMessage(failure, "Fallback")).toBe(message);
  });
});
