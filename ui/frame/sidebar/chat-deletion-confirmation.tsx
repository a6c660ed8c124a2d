import { ConfirmationDialog } from "../shared/confirmation-dialog";
import type { ThreadRecord } from "../../api/thread-record";
import { backendChatWrites, deleteChatConfirmed, deleteChatDescription } from "./chat-actions";
import { useChatDeletionState } from "./chat-deletion-state";
import { useChatActionDependencies } from "./use-chat-actions";

/** The confirmation for the chat a card asked to delete; mounted only while one is asked. */
export default function ChatDeletionConfirmation({ record }: { record: ThreadRecord }) {
  const forget = useChatDeletionState((state) => state.forget);
  const deps = useChatActionDependencies();
  return (
    <ConfirmationDialog
      open
      onOpenChange={(open) => {
        if (!open) forget();
      }}
      title="Delete chat"
      description={deleteChatDescription(record)}
      confirmLabel="Delete chat"
      onConfirm={() => deleteChatConfirmed(record, deps, backendChatWrites)}
    />
  );
}
