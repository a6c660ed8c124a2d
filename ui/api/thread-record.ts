/** One chat of a profile, as the backend keeps it. */
export interface ThreadRecord {
  user_id: string;
  thread_id: string;
  /** May be empty or equal to the thread id; display rules belong to the reader. */
  title: string;
  /** Empty while the chat is bound to no model. */
  vude_model: string;
  /**
   * A number is the chat's temperature; null (or any non-number) means the
   * model's own setting; absent means none is recorded.
   */
  temperature?: number | null;
  last_mode: string;
  updated_at: string;
  last_prompt: string;
  last_run_id: string;
  /** The chat's tools switch, as its latest run set it; false for a new chat. */
  use_tools?: boolean;
}
