import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PageFailureBoundary } from "./page-failure-boundary";

function FailingPage(): never {
  throw new Error("Discovery report is malformed.");
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("a page that fails to draw", () => {
  it("shows the failure's message in its place until the user goes elsewhere", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { rerender } = render(
      <PageFailureBoundary resetKey="/discovery">
        <FailingPage />
      </PageFailureBoundary>,
    );
    expect(screen.getByText("This page could not be shown.")).toBeTruthy();
    expect(screen.getByText("Discovery report is malformed.")).toBeTruthy();
    expect(logged).toHaveBeenCalled();

    rerender(
      <PageFailureBoundary resetKey="/workspace">
        <p>Workspace page</p>
      </PageFailureBoundary>,
    );
    expect(screen.getByText("Workspace page")).toBeTruthy();
  });
});
