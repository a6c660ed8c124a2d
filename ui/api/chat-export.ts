// What the backend's export route is asked for, and the file name offered for it.

export type ExportFormat = "markdown" | "json";

export interface ExportChoice {
  format: ExportFormat;
  /** The profile to export; empty for every profile. */
  userId: string;
  /** One chat of that profile; empty for all its chats. */
  threadId?: string;
  /** The chat's title, for the file name of one chat. */
  chatTitle?: string;
}

function queryValue(value: string): string {
  return encodeURIComponent(value);
}

/** GET path of the export: `/export?user_id=…&thread_id=…&format=…`, leaving out what is not chosen. */
export function exportPath({ format, userId, threadId = "" }: ExportChoice): string {
  const fields: string[] = [];
  if (userId) fields.push(`user_id=${queryValue(userId)}`);
  if (userId && threadId) fields.push(`thread_id=${queryValue(threadId)}`);
  fields.push(`format=${format}`);
  return `/export?${fields.join("&")}`;
}

// Characters no common file system takes in a name.
const unsafeInFileName = /[\\/:*?"<>|\p{Cc}]+/gu;

function fileNamePart(text: string): string {
  return text.replace(unsafeInFileName, "-").trim().slice(0, 80);
}

/**
 * The name offered before the backend names the file: one chat's Markdown is
 * one `.md`, a profile's or every profile's Markdown is a `.zip`.
 */
export function suggestedExportName({ format, userId, threadId = "", chatTitle = "" }: ExportChoice): string {
  const oneChat = userId !== "" && threadId !== "";
  const stem = oneChat
    ? fileNamePart(chatTitle) || fileNamePart(threadId) || "chat"
    : `kavri-vude-${fileNamePart(userId) || "all-profiles"}`;
  if (format === "json") return `${stem}.json`;
  return oneChat ? `${stem}.md` : `${stem}.zip`;
}
