import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ModelCatalogue } from "../../api/models";
import { InstalledModels } from "./installed-models";

afterEach(cleanup);

function renderWith(catalogue: ModelCatalogue | undefined, queryClient = new QueryClient()) {
  render(
    <QueryClientProvider client={queryClient}>
      <InstalledModels catalogue={catalogue} />
    </QueryClientProvider>,
  );
}

describe("the installed local models", () => {
  it.each<[string, ModelCatalogue | undefined, string[]]>([
    ["no catalogue yet", undefined, ["Waiting for Ollama", "Ollama not reachable"]],
    ["Ollama offline", { models: ["a:1b"], ollama_online: false, has_local_models: true }, ["Ollama not reachable"]],
    [
      "no models",
      { models: [], ollama_online: true, has_local_models: false },
      ["0 chat models installed", "No chat models installed"],
    ],
    [
      "one model",
      { models: ["qwen3:8b"], ollama_online: true, has_local_models: true },
      ["1 chat model installed", "qwen3:8b"],
    ],
  ])("with %s", (_case, catalogue, texts) => {
    renderWith(catalogue);
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows one chip per model in the received order", () => {
    renderWith({ models: ["b:2b", "a:1b", "c:3b"], ollama_online: true, has_local_models: true });
    const chips = [...document.querySelectorAll(".kavri-chip")].map((chip) => chip.textContent);
    expect(chips).toEqual(["b:2b", "a:1b", "c:3b"]);
  });

  it("refreshes the model catalogue first and the status record once that is done", async () => {
    const queryClient = new QueryClient();
    let finishModels!: () => void;
    const invalidated: unknown[] = [];
    vi.spyOn(queryClient, "invalidateQueries").mockImplementation((filters) => {
      invalidated.push(filters?.queryKey);
      return filters?.queryKey?.[0] === "models"
        ? new Promise<void>((resolve) => (finishModels = resolve))
        : Promise.resolve();
    });
    renderWith(undefined, queryClient);
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    expect(invalidated).toEqual([["models"]]);
    await act(async () => finishModels());
    expect(invalidated).toEqual([["models"], ["status"]]);
  });
});
