import { lazy, Suspense } from "react";
import { useChatDeletionState } from "./chat-deletion-state";

// The dialog's code (and the dialog library under it) arrives with the first
// deletion asked for, so the window's first script stays smaller.
const ChatDeletionConfirmation = lazy(() => import("./chat-deletion-confirmation"));

/** The frame's one chat deletion dialog, for the record a card asked to delete. */
export function ChatDeletionDialog() {
  const record = useChatDeletionState((state) => state.record);
  if (record === null) return null;
  return (
    <Suspense fallback={null}>
      <ChatDeletionConfirmation record={record} />
    </Suspense>
  );
}
