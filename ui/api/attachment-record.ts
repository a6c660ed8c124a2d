/** A file sent with a prompt, and returned inside the chat's message records. */
export interface AttachmentRecord {
  kind: "image" | "file";
  name: string;
  media_type: string;
  /** Base64 data URL; for images and files that are not text-like. */
  data_url?: string;
  /** The file's text, instead of `data_url`, for text-like files. */
  text_content?: string;
  byte_size: number;
}
