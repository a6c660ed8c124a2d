-- The tool servers the person added (app-wide, like the Ollama connection).
-- Arguments, environment, folders and the tools last listed are JSON texts:
-- they are read and written whole, never searched.

CREATE TABLE tool_servers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  transport TEXT NOT NULL CHECK (transport IN ('stdio', 'http')),
  command TEXT NOT NULL DEFAULT '',
  arguments_json TEXT NOT NULL DEFAULT '[]',
  url TEXT NOT NULL DEFAULT '',
  environment_json TEXT NOT NULL DEFAULT '[]',
  network_allowed INTEGER NOT NULL DEFAULT 0,
  folders_json TEXT NOT NULL DEFAULT '[]',
  tools_json TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL
);
