-- Full-text indexes over message contents and chat titles. They hold no text
-- of their own (external content): triggers keep them in step with every
-- write to messages and threads, whoever makes it.

CREATE VIRTUAL TABLE message_search USING fts5(
  content,
  content = 'messages',
  content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);

CREATE VIRTUAL TABLE thread_title_search USING fts5(
  title,
  content = 'threads',
  content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);

INSERT INTO message_search (message_search) VALUES ('rebuild');
INSERT INTO thread_title_search (thread_title_search) VALUES ('rebuild');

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

CREATE TRIGGER thread_title_search_after_insert AFTER INSERT ON threads BEGIN
  INSERT INTO thread_title_search (rowid, title) VALUES (new.id, new.title);
END;

CREATE TRIGGER thread_title_search_after_delete AFTER DELETE ON threads BEGIN
  INSERT INTO thread_title_search (thread_title_search, rowid, title) VALUES ('delete', old.id, old.title);
END;

CREATE TRIGGER thread_title_search_after_update AFTER UPDATE OF title ON threads BEGIN
  INSERT INTO thread_title_search (thread_title_search, rowid, title) VALUES ('delete', old.id, old.title);
  INSERT INTO thread_title_search (rowid, title) VALUES (new.id, new.title);
END;
