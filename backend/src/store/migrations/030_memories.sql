-- Long-term memories of a profile, drawn on by its chat runs.

CREATE TABLE memories (
  id INTEGER PRIMARY KEY,
  memory_id TEXT NOT NULL UNIQUE,
  user_id TEXT NOT NULL REFERENCES profiles(user_id) ON DELETE CASCADE,
  memory TEXT NOT NULL,
  -- "manual" for memories the user added by hand.
  source TEXT NOT NULL,
  kind TEXT NOT NULL,
  created_at TEXT NOT NULL,
  -- The memory's embedding (a JSON array of numbers) and the model that made
  -- it, kept so recall embeds each memory once per model.
  embedding_model TEXT,
  embedding_json TEXT
);

CREATE INDEX memories_by_profile ON memories (user_id, id DESC);
