-- Tool use: the person's switch for each tool (a tool without a row is
-- enabled), each chat's choice to offer tools, and the calls an assistant
-- message made with their results, as a JSON array (NULL when none).

CREATE TABLE tool_switches (
  server_id TEXT NOT NULL,
  tool_name TEXT NOT NULL,
  enabled INTEGER NOT NULL,
  PRIMARY KEY (server_id, tool_name)
);

ALTER TABLE threads ADD COLUMN use_tools INTEGER NOT NULL DEFAULT 0;
ALTER TABLE messages ADD COLUMN tool_calls TEXT;
