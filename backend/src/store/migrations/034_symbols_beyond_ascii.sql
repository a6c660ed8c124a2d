-- The symbol index learns every character the word index cannot see, not
-- only ASCII punctuation: emoji, arrows, mathematical and other symbols. The
-- backend's own function symbol_words() names them, asking the word index's
-- tokenizer what a word is; the indexes are filled anew from the messages and
-- titles, and the triggers read the changed row's old text directly.

DROP TRIGGER message_symbol_search_after_insert;
DROP TRIGGER message_symbol_search_before_delete;
DROP TRIGGER message_symbol_search_before_update;
DROP TRIGGER message_symbol_search_after_update;
DROP TRIGGER thread_title_symbol_search_after_insert;
DROP TRIGGER thread_title_symbol_search_before_delete;
DROP TRIGGER thread_title_symbol_search_before_update;
DROP TRIGGER thread_title_symbol_search_after_update;
DROP VIEW message_symbols;
DROP VIEW thread_title_symbols;
DROP VIEW symbol_words;

INSERT INTO message_symbol_search (message_symbol_search) VALUES ('delete-all');
INSERT INTO thread_title_symbol_search (thread_title_symbol_search) VALUES ('delete-all');

INSERT INTO message_symbol_search (rowid, symbols) SELECT id, symbol_words(content) FROM messages;
INSERT INTO thread_title_symbol_search (rowid, symbols) SELECT id, symbol_words(title) FROM threads;

-- The indexes keep no text of their own, so a row is taken out with the
-- words it went in with.
CREATE TRIGGER message_symbol_search_after_insert AFTER INSERT ON messages BEGIN
  INSERT INTO message_symbol_search (rowid, symbols) VALUES (new.id, symbol_words(new.content));
END;

CREATE TRIGGER message_symbol_search_after_delete AFTER DELETE ON messages BEGIN
  INSERT INTO message_symbol_search (message_symbol_search, rowid, symbols)
    VALUES ('delete', old.id, symbol_words(old.content));
END;

CREATE TRIGGER message_symbol_search_after_update AFTER UPDATE OF content ON messages BEGIN
  INSERT INTO message_symbol_search (message_symbol_search, rowid, symbols)
    VALUES ('delete', old.id, symbol_words(old.content));
  INSERT INTO message_symbol_search (rowid, symbols) VALUES (new.id, symbol_words(new.content));
END;

CREATE TRIGGER thread_title_symbol_search_after_insert AFTER INSERT ON threads BEGIN
  INSERT INTO thread_title_symbol_search (rowid, symbols) VALUES (new.id, symbol_words(new.title));
END;

CREATE TRIGGER thread_title_symbol_search_after_delete AFTER DELETE ON threads BEGIN
  INSERT INTO thread_title_symbol_search (thread_title_symbol_search, rowid, symbols)
    VALUES ('delete', old.id, symbol_words(old.title));
END;

CREATE TRIGGER thread_title_symbol_search_after_update AFTER UPDATE OF title ON threads BEGIN
  INSERT INTO thread_title_symbol_search (thread_title_symbol_search, rowid, symbols)
    VALUES ('delete', old.id, symbol_words(old.title));
  INSERT INTO thread_title_symbol_search (rowid, symbols) VALUES (new.id, symbol_words(new.title));
END;
