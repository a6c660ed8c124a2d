import { request } from "./request";

/** Where imported chats go: an existing profile, or a profile the import creates. */
export type ImportTarget = { kind: "profile"; userId: string } | { kind: "new-profile"; name: string };

export interface ImportAnswer {
  /** The profile that holds the imported chats. */
  user_id: string;
  chats_imported: number;
  messages_imported: number;
}

export function importPath(target: ImportTarget): string {
  return target.kind === "profile"
    ? `/import?user_id=${encodeURIComponent(target.userId)}`
    : `/import?new_profile=${encodeURIComponent(target.name.trim())}`;
}

/**
 * Sends an export file (ours, or another app's conversation list) as the
 * request body as it is: the file can be large, so the page never reads it.
 */
export function importChats(file: Blob, target: ImportTarget): Promise<ImportAnswer> {
  return request<ImportAnswer>(importPath(target), {
    method: "POST",
    body: file,
    headers: { "Content-Type": "application/json" },
  });
}
