import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, runtimeRecord } from "../api/fake-backend";
import { DiscoveryPage } from "./discovery-page";
import { useModelPullStore } from "./model-pulls";

const report = {
  kavri: { status: "ready", summary: "Pull a chat model to start." },
  system: {
    os: "Debian 13",
    memory: { total_gb: 31.7 },
    gpus: [
      { name: "Intel Iris Xe", kind: "integrated", memory_gb: 16 },
      { name: "NVIDIA GeForce RTX 4060 Laptop GPU", kind: "dedicated", memory_gb: 8 },
    ],
  },
  recommended_models: [
    {
      name: "qwen3:8b",
      title: "Everyday chat",
      fit: "good",
      installed: true,
      pull_command: "ollama pull qwen3:8b",
      kavri_role: "vude",
      use_case: "vude",
      runtime: "Ollama",
    },
    {
      name: "gemma3:12b",
      title: "Vision chat",
      fit: "tight",
      installed: false,
      pull_command: "ollama pull gemma3:12b",
      kavri_role: "vude",
      use_case: "vision",
      runtime: "Ollama",
    },
    {
      name: "nomic-embed-text",
      title: "Memory",
      fit: "good",
      installed: false,
      pull_command: "ollama pull nomic-embed-text",
      kavri_role: "embedding",
      use_case: "embedding",
      runtime: "Ollama",
    },
  ],
};

let answer: () => Response = () => jsonResponse(report);

beforeEach(() => {
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
  installFakeFetch(() => answer());
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
  answer = () => jsonResponse(report);
  useModelPullStore.setState({ pulls: {} });
});

function openPage(client = new QueryClient()) {
  render(
    <QueryClientProvider client={client}>
      <DiscoveryPage />
    </QueryClientProvider>,
  );
  return client;
}

describe("the Discovery page", () => {
  it("summarises the machine, recommends the first chat model to pull, and filters the catalogue", async () => {
    openPage();
    expect(screen.getByText("Checking Ollama, local models, and hardware.")).toBeTruthy();
    const facts = await screen.findByRole("region", { name: "Machine" });
    expect(facts.textContent).toContain("Kavri ready");
    expect(facts.textContent).toContain("GeForce RTX 4060 · 8.0 GB VRAM");
    expect(facts.textContent).toContain("32 GB · Debian 13");
    expect(within(facts).getByText("Recommended models").nextElementSibling?.textContent).toBe(
      "1 installed · 2 pull candidates",
    );

    const primary = screen.getByRole("region", { name: "Primary recommendation" });
    expect(within(primary).getByText("Install next")).toBeTruthy();
    expect(within(primary).getByRole("heading").textContent).toBe("gemma3:12b");
    expect(within(primary).getByText("Vision chat · Tight · Vision · Ollama")).toBeTruthy();

    const picker = screen.getByRole("region", { name: "Model recommendations" });
    const names = () =>
      within(picker)
        .queryAllByRole("heading", { level: 4 })
        .map((heading) => heading.textContent);
    expect(names()).toEqual(["gemma3:12b", "nomic-embed-text"]);
    fireEvent.click(within(picker).getByRole("tab", { name: /^Installed/ }));
    expect(names()).toEqual(["qwen3:8b"]);
    expect(within(picker).getByText("Installed models")).toBeTruthy();
    fireEvent.click(within(picker).getByRole("tab", { name: /^All/ }));
    expect(names()).toEqual(["gemma3:12b", "nomic-embed-text", "qwen3:8b"]);
    expect(within(picker).getByRole("tab", { name: /^All/ }).getAttribute("aria-selected")).toBe("true");

    // By keyboard: one tab stop, the arrows wrap, Home and End jump, focus follows the choice.
    const tabStops = () =>
      within(picker)
        .getAllByRole("tab")
        .filter((tab) => tab.tabIndex === 0);
    within(picker).getByRole("tab", { name: /^All/ }).focus();
    for (const [key, chosen, shownNames] of [
      ["ArrowRight", /^Pull candidates/, ["gemma3:12b", "nomic-embed-text"]],
      ["ArrowLeft", /^All/, ["gemma3:12b", "nomic-embed-text", "qwen3:8b"]],
      ["Home", /^Pull candidates/, ["gemma3:12b", "nomic-embed-text"]],
      ["End", /^All/, ["gemma3:12b", "nomic-embed-text", "qwen3:8b"]],
    ] as const) {
      fireEvent.keyDown(document.activeElement ?? picker, { key });
      const tab = within(picker).getByRole("tab", { name: chosen });
      expect(tab.getAttribute("aria-selected")).toBe("true");
      expect(document.activeElement).toBe(tab);
      expect(tabStops()).toEqual([tab]);
      expect(names()).toEqual(shownNames);
    }
    expect(within(picker).getByRole("tabpanel").getAttribute("aria-labelledby")).toBe(tabStops()[0].id);
  });

  it.each([
    ["the primary recommendation", "gemma3:12b", "Primary recommendation"],
    ["another model", "nomic-embed-text", "Model recommendations"],
  ])("shows the pull of %s once, with one progress bar", async (_case, model, region) => {
    useModelPullStore.setState({
      pulls: {
        [model]: { phase: "pulling", pullId: "p1", status: "pulling 3f2a", completed: 1, total: 4, error: null },
      },
    });
    openPage();
    await screen.findByRole("region", { name: "Machine" });
    const bars = screen.getAllByRole("progressbar", { name: `${model} pull progress` });
    expect(bars).toHaveLength(1);
    expect(screen.getByRole("region", { name: region }).contains(bars[0])).toBe(true);
    expect(screen.getAllByText("pulling 3f2a")).toHaveLength(1);
  });

  it("keeps the loaded report under the error banner when a refresh fails", async () => {
    const client = openPage(new QueryClient({ defaultOptions: { queries: { retryDelay: 0 } } }));
    await screen.findByRole("region", { name: "Machine" });
    answer = () => jsonResponse({ detail: "Ollama did not answer." }, 503, "Service Unavailable");
    await act(() => client.refetchQueries({ queryKey: ["discovery"] }));
    const banner = await screen.findByRole("alert");
    expect(banner.textContent).toBe("Discovery is unavailable right now. Ollama did not answer.");
    expect(screen.getByRole("region", { name: "Machine" })).toBeTruthy();
  });

  it("reads a report without a catalogue as empty, with the backend's summary", async () => {
    answer = () => jsonResponse({ ...report, recommended_models: undefined });
    openPage();
    const primary = await screen.findByRole("region", { name: "Primary recommendation" });
    expect(within(primary).getByRole("heading").textContent).toBe("No recommendation");
    expect(within(primary).getByText("Pull a chat model to start.")).toBeTruthy();
    expect(screen.getByText("0 installed · 0 pull candidates")).toBeTruthy();
    expect(screen.getByText("No models in this view")).toBeTruthy();
  });
});
