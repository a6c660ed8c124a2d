-- The message index gains a prefix index of one character: the first letter
-- typed into the search is a prefix of most words, and without its own index
-- FTS5 gathers the rows of every one of them before returning the newest.
-- FTS5 cannot add a prefix index to a table, so the index is made anew from
-- the messages, with the same triggers as before.

DROP TRIGGER message_search_after_insert;
DROP TRIGGER message_search_after_delete;
DROP TRIGGER message_search_after_update;
DROP TABLE message_search;

CREATE VIRTUAL TABLE message_search USING fts5(
  content,
  content = 'messages',
  content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '1 2 3'
);

INSERT INTO message_search (message_search) VALUES ('rebuild');

CREATE TRIGGER message_search_after_insert AFTER INSERT ON messages BEGIN
  INSERT INTO message_search (rowid, content) VALUES (new.id, new.content);
END;

CREATE TRIGGER message_search_after_delete AFTER DELETE ON messages BEGIN
  INSERT INTO message_search (message_search, rowid, content) VALUES ('delete', old.id, old.content);
END;

CREATE TRIGGER message_search_after_update AFTER UPDATE OF content ON messages BEGIN
  INSERT INTO message_search (message_search, rowid, content) VALUES ('delete', old.id, old.content);
  INSERT INTO message_search (rowid, content) VALUES (new.id, new.content);
END;
