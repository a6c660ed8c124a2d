-- Tool use: the person's switch for each tool (a tool without a row is
-- enabled), each chat's choice to offer tools, the tools the person allowed
-- for the rest of a chat, and the calls an assistant message made with their
-- results, as a JSON array (NULL when none).

CREATE TABLE tool_switches (
  server_id TEXT NOT NULL,
  tool_name TEXT NOT NULL,
  enabled INTEGER NOT NULL,
  PRIMARY KEY (server_id, tool_name)
);

ALTER TABLE threads ADD COLUMN use_tools INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN tool_calls TEXT;

CREATE TABLE chat_tool_allowances (
  thread_ref INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
  server_id TEXT NOT NULL,
  tool_name TEXT NOT NULL,
  PRIMARY KEY (thread_ref, server_id, tool_name)
);
