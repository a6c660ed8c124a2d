import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmationDialog } from "./confirmation-dialog";

afterEach(cleanup);

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((resolvePromise, rejectPromise) => {
    resolve = resolvePromise;
    reject = rejectPromise;
  });
  return { promise, resolve, reject };
}

function DeleteChatDialog({ onConfirm }: { onConfirm: () => Promise<unknown> }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open again
      </button>
      <ConfirmationDialog
        open={open}
        onOpenChange={setOpen}
        title="Delete chat"
        description="Delete it?"
        confirmLabel="Delete chat"
        onConfirm={onConfirm}
      />
    </>
  );
}

// A chat card's delete button that opens the dialog and goes with the chat.
function ChatCardWithDelete() {
  const [open, setOpen] = useState(false);
  const [chatShown, setChatShown] = useState(true);
  return (
    <>
      <main id="kavri-main" tabIndex={-1}>
        {chatShown ? (
          <button type="button" onClick={() => setOpen(true)}>
            Delete Main
          </button>
        ) : null}
      </main>
      <ConfirmationDialog
        open={open}
        onOpenChange={setOpen}
        title="Delete chat"
        description="Delete it?"
        confirmLabel="Delete chat"
        onConfirm={async () => setChatShown(false)}
      />
    </>
  );
}

describe("the confirmation dialog", () => {
  it("runs the action once, however often the button is clicked, then closes", async () => {
    const user = userEvent.setup();
    const pending = deferred();
    const onConfirm = vi.fn(() => pending.promise);
    render(<DeleteChatDialog onConfirm={onConfirm} />);

    await user.click(screen.getByRole("button", { name: "Delete chat" }));
    const busyButton = screen.getByRole("button", { name: "Applying..." });
    expect(busyButton).toHaveProperty("disabled", true);
    await user.click(busyButton);
    expect(onConfirm).toHaveBeenCalledOnce();

    await act(async () => pending.resolve());
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("stays open and busy after a failed action, and starts idle when opened again", async () => {
    const user = userEvent.setup();
    const pending = deferred();
    render(<DeleteChatDialog onConfirm={() => pending.promise} />);

    await user.click(screen.getByRole("button", { name: "Delete chat" }));
    await act(async () => pending.reject(new Error("refused")));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Applying..." })).toHaveProperty("disabled", true);

    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Open again" }));
    expect(screen.getByRole("button", { name: "Delete chat" })).toHaveProperty("disabled", false);
  });

  it("closes on Escape", async () => {
    const user = userEvent.setup();
    render(<DeleteChatDialog onConfirm={async () => undefined} />);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("hands the focus back to its opener on Cancel, and to the page once the action removed the opener", async () => {
    const user = userEvent.setup();
    render(<ChatCardWithDelete />);
    const opener = screen.getByRole("button", { name: "Delete Main" });
    await user.click(opener);
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(document.activeElement).toBe(opener));

    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("button", { name: "Delete chat" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("main")));
  });
});
