-- Runs of the assistant: one per prompt answered and one per compaction.

CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  run_id TEXT NOT NULL UNIQUE,
  thread_ref INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
  mode TEXT NOT NULL CHECK (mode IN ('vude', 'compact')),
  status TEXT NOT NULL,
  error TEXT,
  vude_model TEXT NOT NULL DEFAULT '',
  -- NULL means the model's own setting.
  temperature REAL,
  reasoning_mode TEXT NOT NULL DEFAULT 'off',
  prompt TEXT NOT NULL DEFAULT '',
  started_at TEXT NOT NULL,
  finished_at TEXT,
  -- The run's events as a JSON array; written when the run ends.
  events_json TEXT NOT NULL DEFAULT '[]',
  diagnostics_json TEXT NOT NULL DEFAULT '{}',
  compacted_message_count INTEGER,
  thread_summary TEXT,
  detected_context_window INTEGER
);

-- Runs of a chat in the order they ran.
CREATE INDEX runs_by_thread ON runs (thread_ref, id);
CREATE INDEX runs_by_status ON runs (status);
