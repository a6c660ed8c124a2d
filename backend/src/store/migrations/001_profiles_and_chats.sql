-- Profiles, chats and their messages.

CREATE TABLE profiles (
  user_id TEXT PRIMARY KEY,
  -- Argon2id hash string (libsodium's encoded form); NULL for a passwordless profile.
  password_hash TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE threads (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES profiles(user_id) ON DELETE CASCADE,
  thread_id TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  vude_model TEXT NOT NULL DEFAULT '',
  -- A chat's temperature has three states: not yet recorded (temperature_recorded = 0),
  -- the model's own setting (recorded, NULL) and a number.
  temperature REAL,
  temperature_recorded INTEGER NOT NULL DEFAULT 0,
  last_mode TEXT NOT NULL DEFAULT 'vude',
  last_prompt TEXT NOT NULL DEFAULT '',
  last_run_id TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (user_id, thread_id)
);

CREATE INDEX threads_by_profile_and_update ON threads (user_id, updated_at DESC, id DESC);

CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  thread_ref INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
  -- The message's history index: 0, 1, 2, ... within its chat.
  position INTEGER NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')),
  content TEXT NOT NULL DEFAULT '',
  -- NULL for ordinary messages; 'context_compacted' for compaction markers.
  kind TEXT,
  run_id TEXT,
  -- The model's thinking text behind an assistant answer.
  thinking TEXT,
  -- JSON array of attachment records of a user message.
  attachments_json TEXT,
  compaction_reason TEXT,
  thread_summary TEXT,
  compacted_message_count INTEGER,
  newly_compacted_message_count INTEGER,
  detected_context_window INTEGER,
  history_representation_tokens_before_compaction INTEGER,
  history_representation_tokens_after_compaction INTEGER,
  created_at TEXT NOT NULL,
  UNIQUE (thread_ref, position)
);
