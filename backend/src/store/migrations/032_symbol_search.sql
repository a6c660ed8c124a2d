-- Text without letters or digits, such as "()" or "!?", is searched as a
-- substring of message contents and chat titles. These indexes tell which
-- ASCII punctuation characters each message and each title holds (the
-- character "!" is the word "s21"), so such a search reads only the rows that
-- hold every character of the text, and ends at once when none does.

CREATE VIEW symbol_words (symbol, word) AS VALUES
  ('!', 's21'), ('"', 's22'), ('#', 's23'), ('$', 's24'), ('%', 's25'), ('&', 's26'),
  ('''', 's27'), ('(', 's28'), (')', 's29'), ('*', 's2a'), ('+', 's2b'), (',', 's2c'),
  ('-', 's2d'), ('.', 's2e'), ('/', 's2f'), (':', 's3a'), (';', 's3b'), ('<', 's3c'), ('=', 's3d'),
  ('>', 's3e'), ('?', 's3f'), ('@', 's40'), ('[', 's5b'), ('\', 's5c'), (']', 's5d'), ('^', 's5e'),
  ('_', 's5f'), ('`', 's60'), ('{', 's7b'), ('|', 's7c'), ('}', 's7d'), ('~', 's7e');

CREATE VIEW message_symbols AS
  SELECT m.id,
    (SELECT group_concat(w.word, ' ') FROM symbol_words w WHERE instr(m.content, w.symbol) > 0) AS symbols
  FROM messages m;

CREATE VIEW thread_title_symbols AS
  SELECT t.id,
    (SELECT group_concat(w.word, ' ') FROM symbol_words w WHERE instr(t.title, w.symbol) > 0) AS symbols
  FROM threads t;

CREATE VIRTUAL TABLE message_symbol_search USING fts5(symbols, content = '', detail = none);
CREATE VIRTUAL TABLE thread_title_symbol_search USING fts5(symbols, content = '', detail = none);

INSERT INTO message_symbol_search (rowid, symbols) SELECT id, symbols FROM message_symbols;
INSERT INTO thread_title_symbol_search (rowid, symbols)
  SELECT id, symbols FROM thread_title_symbols;

-- The indexes keep no text of their own, so a row is taken out with the
-- symbols it went in with: read from the row before it changes.
CREATE TRIGGER message_symbol_search_after_insert AFTER INSERT ON messages BEGIN
  INSERT INTO message_symbol_search (rowid, symbols)
    SELECT id, symbols FROM message_symbols WHERE id = new.id;
END;

CREATE TRIGGER message_symbol_search_before_delete BEFORE DELETE ON messages BEGIN
  INSERT INTO message_symbol_search (message_symbol_search, rowid, symbols)
    SELECT 'delete', id, symbols FROM message_symbols WHERE id = old.id;
END;

CREATE TRIGGER message_symbol_search_before_update BEFORE UPDATE OF content ON messages BEGIN
  INSERT INTO message_symbol_search (message_symbol_search, rowid, symbols)
    SELECT 'delete', id, symbols FROM message_symbols WHERE id = old.id;
END;

CREATE TRIGGER message_symbol_search_after_update AFTER UPDATE OF content ON messages BEGIN
  INSERT INTO message_symbol_search (rowid, symbols)
    SELECT id, symbols FROM message_symbols WHERE id = new.id;
END;

CREATE TRIGGER thread_title_symbol_search_after_insert AFTER INSERT ON threads BEGIN
  INSERT INTO thread_title_symbol_search (rowid, symbols)
    SELECT id, symbols FROM thread_title_symbols WHERE id = new.id;
END;

CREATE TRIGGER thread_title_symbol_search_before_delete BEFORE DELETE ON threads BEGIN
  INSERT INTO thread_title_symbol_search (thread_title_symbol_search, rowid, symbols)
    SELECT 'delete', id, symbols FROM thread_title_symbols WHERE id = old.id;
END;

CREATE TRIGGER thread_title_symbol_search_before_update BEFORE UPDATE OF title ON threads BEGIN
  INSERT INTO thread_title_symbol_search (thread_title_symbol_search, rowid, symbols)
    SELECT 'delete', id, symbols FROM thread_title_symbols WHERE id = old.id;
END;

CREATE TRIGGER thread_title_symbol_search_after_update AFTER UPDATE OF title ON threads BEGIN
  INSERT INTO thread_title_symbol_search (rowid, symbols)
    SELECT id, symbols FROM thread_title_symbols WHERE id = new.id;
END;
