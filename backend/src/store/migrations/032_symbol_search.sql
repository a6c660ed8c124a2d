-- Text without letters or digits, such as "()" or "!?", is searched as a
-- substring of the messages. This index tells which ASCII punctuation
-- characters each message holds (the character "!" is the word "s21"), so
-- such a search reads only the messages that hold every character of the
-- text, and ends at once when no message does.

CREATE VIEW message_symbols AS SELECT id, rtrim(
  iif(instr(content, '!') > 0, 's21 ', '') ||
  iif(instr(content, '"') > 0, 's22 ', '') ||
  iif(instr(content, '#') > 0, 's23 ', '') ||
  iif(instr(content, '$') > 0, 's24 ', '') ||
  iif(instr(content, '%') > 0, 's25 ', '') ||
  iif(instr(content, '&') > 0, 's26 ', '') ||
  iif(instr(content, '''') > 0, 's27 ', '') ||
  iif(instr(content, '(') > 0, 's28 ', '') ||
  iif(instr(content, ')') > 0, 's29 ', '') ||
  iif(instr(content, '*') > 0, 's2a ', '') ||
  iif(instr(content, '+') > 0, 's2b ', '') ||
  iif(instr(content, ',') > 0, 's2c ', '') ||
  iif(instr(content, '-') > 0, 's2d ', '') ||
  iif(instr(content, '.') > 0, 's2e ', '') ||
  iif(instr(content, '/') > 0, 's2f ', '') ||
  iif(instr(content, ':') > 0, 's3a ', '') ||
  iif(instr(content, ';') > 0, 's3b ', '') ||
  iif(instr(content, '<') > 0, 's3c ', '') ||
  iif(instr(content, '=') > 0, 's3d ', '') ||
  iif(instr(content, '>') > 0, 's3e ', '') ||
  iif(instr(content, '?') > 0, 's3f ', '') ||
  iif(instr(content, '@') > 0, 's40 ', '') ||
  iif(instr(content, '[') > 0, 's5b ', '') ||
  iif(instr(content, '\') > 0, 's5c ', '') ||
  iif(instr(content, ']') > 0, 's5d ', '') ||
  iif(instr(content, '^') > 0, 's5e ', '') ||
  iif(instr(content, '_') > 0, 's5f ', '') ||
  iif(instr(content, '`') > 0, 's60 ', '') ||
  iif(instr(content, '{') > 0, 's7b ', '') ||
  iif(instr(content, '|') > 0, 's7c ', '') ||
  iif(instr(content, '}') > 0, 's7d ', '') ||
  iif(instr(content, '~') > 0, 's7e ', '')
) AS symbols FROM messages;

CREATE VIRTUAL TABLE message_symbol_search USING fts5(
  symbols,
  content = '',
  detail = none
);

INSERT INTO message_symbol_search (rowid, symbols) SELECT id, symbols FROM message_symbols;

-- The index keeps no text of its own, so a row is taken out with the symbols
-- it went in with: read from the message before it changes.
CREATE TRIGGER message_symbol_search_after_insert AFTER INSERT ON messages BEGIN
  INSERT INTO message_symbol_search (rowid, symbols) SELECT id, symbols FROM message_symbols WHERE id = new.id;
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
  INSERT INTO message_symbol_search (rowid, symbols) SELECT id, symbols FROM message_symbols WHERE id = new.id;
END;
