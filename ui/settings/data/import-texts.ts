import type { ImportAnswer } from "../../api/chat-import";

function counted(count: unknown, one: string, many: string): string {
  const number = typeof count === "number" && Number.isFinite(count) && count >= 0 ? count : 0;
  return `${number} ${number === 1 ? one : many}`;
}

/** "Imported 3 chats (41 messages) into ana." */
export function importedText(answer: ImportAnswer): string {
  const chats = counted(answer.chats_imported, "chat", "chats");
  const messages = counted(answer.messages_imported, "message", "messages");
  return `Imported ${chats} (${messages}) into ${answer.user_id}.`;
}
