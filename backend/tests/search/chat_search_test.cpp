#include "features/search/chat_search.h"
#include "common/text.h"
#include "features/search/prefix_expansion.h"
#include "features/search/search_scratch.h"
#include "features/search/search_terms.h"
#include "store/database.h"
#include "store/full_text_indexes.h"
#include "store/local_data_wipe.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavri::search {
namespace {

SearchTerms terms_as_searched(store::Connection& connection, std::string_view query) {
  return search_terms_for(query, store::read_symbols(connection, common::trim(query)));
}

class ChatSearchTest : public ::testing::Test {
protected:
  void SetUp() override { open_with("search.sqlite3", store::embedded_migrations()); }

  void open_with(const std::string& file_name, const std::vector<store::Migration>& migrations) {
    database = store::Database::open(directory.path() / file_name);
    database->apply_migrations(migrations);
    database->write([](store::Connection& connection) {
      connection.execute(
          "INSERT OR IGNORE INTO profiles (user_id, created_at) VALUES ('ada', '2026-01-01T00:00:00.000Z')");
    });
  }

  void add_chat(const std::string& thread_id, const std::vector<std::string>& contents) {
    database->write([&](store::Connection& connection) {
      connection
          .prepare(
              "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
              "VALUES ('ada', ?1, ?1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')")
          .bind(1, thread_id)
          .run();
    });
    continue_chat(thread_id, contents);
  }

  void continue_chat(const std::string& thread_id, const std::vector<std::string>& contents) {
    database->write([&](store::Connection& connection) {
      auto thread = connection.prepare(
          "SELECT t.id, (SELECT count(*) FROM messages m WHERE m.thread_ref = t.id) FROM threads t "
          "WHERE t.thread_id = ?1");
      thread.bind(1, thread_id).step();
      const std::int64_t thread_ref = thread.integer(0);
      const std::int64_t first_position = thread.integer(1);
      auto message = connection.prepare(
          "INSERT INTO messages (thread_ref, position, role, content, created_at) "
          "VALUES (?1, ?2, 'user', ?3, '2026-01-01T00:00:00.000Z')");
      for (std::size_t index = 0; index < contents.size(); ++index) {
        message.bind(1, thread_ref)
            .bind(2, first_position + static_cast<std::int64_t>(index))
            .bind(3, contents[index])
            .run();
        message.reset();
      }
    });
  }

  // A chat titled `title` with `contents`, inside the caller's transaction.
  void insert_chat(store::Connection& connection, const std::string& thread_id, const std::string& title,
                   const std::vector<std::string>& contents) {
    connection
        .prepare(
            "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
            "VALUES ('ada', ?1, ?2, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')")
        .bind(1, thread_id)
        .bind(2, title)
        .run();
    const std::int64_t thread_ref = connection.last_insert_id();
    auto message = connection.prepare(
        "INSERT INTO messages (thread_ref, position, role, content, created_at) "
        "VALUES (?1, ?2, 'user', ?3, '2026-01-01T00:00:00.000Z')");
    for (std::size_t index = 0; index < contents.size(); ++index) {
      message.bind(1, thread_ref).bind(2, static_cast<std::int64_t>(index)).bind(3, contents[index]).run();
      message.reset();
    }
  }

  std::set<std::string> title_hits(const std::string& query) {
    SearchRequest request{"ada", query, 8, std::nullopt};
    auto answer =
        database->read([&](store::Connection& connection) { return search_chats(connection, request); });
    std::set<std::string> found;
    for (const auto& hit : answer.other_thread_results) {
      if (hit.match_type == "thread") {
        found.insert(hit.thread_title);
      }
    }
    return found;
  }

  void write(const std::string& sql) {
    database->write([&](store::Connection& connection) { connection.execute(sql); });
  }

  // Each message hit as "thread_id/history_index".
  std::set<std::string> message_hits(const std::string& query, std::int64_t limit = 100) {
    SearchRequest request{"ada", query, limit, std::nullopt};
    auto answer =
        database->read([&](store::Connection& connection) { return search_chats(connection, request); });
    std::set<std::string> found;
    for (const auto& hit : answer.other_thread_results) {
      if (hit.match_type == "message") {
        found.insert(hit.thread_id + "/" + std::to_string(*hit.history_index));
      }
    }
    return found;
  }

  std::set<std::int64_t> rows_matching(store::Connection& connection, const std::string& expression) {
    auto statement = connection.prepare("SELECT rowid FROM message_search WHERE message_search MATCH ?1");
    statement.bind(1, expression);
    std::set<std::int64_t> rows;
    while (statement.step()) {
      rows.insert(statement.integer(0));
    }
    return rows;
  }

  test_support::TemporaryDirectory directory;
  std::unique_ptr<store::Database> database;
};

TEST_F(ChatSearchTest, PunctuationIsFoundAsTypedAndFollowsEditsAndDeletes) {
  add_chat("a", {"Wait!? Really", "f(x) and a*b", "plain words only"});
  add_chat("b", {"! and ? apart", "50% off... see (notes)"});
  struct Case {
    const char* query;
    std::set<std::string> hits;
  };
  const Case cases[] = {
      {"!?", {"a/0"}}, {"?", {"a/0", "b/0"}}, {"(", {"a/1", "b/1"}}, {"()", {}},
      {"*", {"a/1"}},  {"...", {"b/1"}},      {"! ?", {}},           {"~", {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(message_hits(test.query), test.hits) << test.query;
  }

  write("UPDATE messages SET content = 'now !? here' WHERE content = '! and ? apart'");
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"a/0", "b/0"}));
  EXPECT_EQ(message_hits("?"), (std::set<std::string>{"a/0", "b/0"}));
  write("DELETE FROM threads WHERE thread_id = 'a'");
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"b/0"}));
  EXPECT_EQ(message_hits("*"), (std::set<std::string>{}));

  database->write([](store::Connection& connection) { store::delete_all_local_data(connection); });
  open_with("search.sqlite3", store::embedded_migrations());
  add_chat("after wipe", {"still found!?"});
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"after wipe/0"}));
}

TEST_F(ChatSearchTest, PunctuationInTitlesIsFoundAsTypedAndFollowsRenames) {
  add_chat("plain", {"no title hit here"});
  write("UPDATE threads SET title = 'Why!? (draft)' WHERE thread_id = 'plain'");
  auto titles = [&](const std::string& query) {
    SearchRequest request{"ada", query, 8, std::nullopt};
    auto answer =
        database->read([&](store::Connection& connection) { return search_chats(connection, request); });
    std::set<std::string> found;
    for (const auto& hit : answer.other_thread_results) {
      if (hit.match_type == "thread") {
        found.insert(hit.thread_title);
      }
    }
    return found;
  };
  EXPECT_EQ(titles("!?"), (std::set<std::string>{"Why!? (draft)"}));
  EXPECT_EQ(titles(")"), (std::set<std::string>{"Why!? (draft)"}));
  EXPECT_EQ(titles("?!"), (std::set<std::string>{}));
  write("UPDATE threads SET title = 'Why not' WHERE thread_id = 'plain'");
  EXPECT_EQ(titles("!?"), (std::set<std::string>{}));
  write("UPDATE threads SET title = 'Now?!' WHERE thread_id = 'plain'");
  EXPECT_EQ(titles("?!"), (std::set<std::string>{"Now?!"}));
}

TEST_F(ChatSearchTest, EmojiAndSymbolsAreFoundLikePunctuation) {
  add_chat("a", {"Party 🎉🎉 tonight", "proof: ∑∫√∞ holds", "done ✓ and dusted"});
  add_chat("b", {"😀 hello", "one 🎉 only", "→ next ←"});
  struct Case {
    const char* query;
    std::set<std::string> hits;
  };
  const Case cases[] = {
      {"😀", {"b/0"}}, {"🎉", {"a/0", "b/1"}}, {"🎉🎉", {"a/0"}}, {"∑∫√∞", {"a/1"}}, {"√", {"a/1"}},
      {"✓", {"a/2"}}, {"←", {"b/2"}},        {"😀🎉", {}},      {"∞∑", {}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(message_hits(test.query), test.hits) << test.query;
  }

  write("UPDATE messages SET content = 'no more party' WHERE content = 'one 🎉 only'");
  EXPECT_EQ(message_hits("🎉"), (std::set<std::string>{"a/0"}));
  write("DELETE FROM threads WHERE thread_id = 'a'");
  EXPECT_EQ(message_hits("🎉"), (std::set<std::string>{}));
  EXPECT_EQ(message_hits("✓"), (std::set<std::string>{}));

  write("UPDATE threads SET title = 'Launch 🚀 notes' WHERE thread_id = 'b'");
  SearchRequest request{"ada", "🚀", 8, std::nullopt};
  auto answer =
      database->read([&](store::Connection& connection) { return search_chats(connection, request); });
  ASSERT_FALSE(answer.other_thread_results.empty());
  EXPECT_EQ(answer.other_thread_results.front().match_type, "thread");
  EXPECT_EQ(answer.other_thread_results.front().thread_title, "Launch 🚀 notes");
}

// A database written before the symbol index knew characters beyond ASCII:
// its symbols and emoji are found after the upgrade, and old rows still leave
// the index cleanly.
TEST_F(ChatSearchTest, EmojiWrittenBeforeTheSymbolIndexKnewThemAreFoundAfterTheUpgrade) {
  std::vector<store::Migration> before;
  for (const auto& migration : store::embedded_migrations()) {
    if (migration.version < 34) {
      before.push_back(migration);
    }
  }
  ASSERT_LT(before.size(), store::embedded_migrations().size());
  open_with("emoji-upgrade.sqlite3", before);
  add_chat("old", {"Cheers 🎉!?", "∑ of all", "plain"});
  database.reset();

  open_with("emoji-upgrade.sqlite3", store::embedded_migrations());
  EXPECT_EQ(message_hits("🎉"), (std::set<std::string>{"old/0"}));
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"old/0"}));
  EXPECT_EQ(message_hits("∑"), (std::set<std::string>{"old/1"}));
  add_chat("new", {"More 🎉"});
  write("DELETE FROM threads WHERE thread_id = 'old'");
  EXPECT_EQ(message_hits("🎉"), (std::set<std::string>{"new/0"}));
  EXPECT_EQ(message_hits("∑"), (std::set<std::string>{}));
  // Throws when the index holds words no row has any more.
  write("INSERT INTO message_symbol_search (message_symbol_search) VALUES ('integrity-check')");
}

// A database written by the release before the symbol index and the
// one-letter prefixes: its messages are found every way after the upgrade,
// and the indexes keep following new writes.
TEST_F(ChatSearchTest, MessagesWrittenBeforeTheIndexChangesAreFoundAfterTheUpgrade) {
  std::vector<store::Migration> before;
  for (const auto& migration : store::embedded_migrations()) {
    if (migration.version < 32) {
      before.push_back(migration);
    }
  }
  ASSERT_LT(before.size(), store::embedded_migrations().size());
  open_with("upgrade.sqlite3", before);
  add_chat("old", {"Is it done!? Yes.", "f(x) = 2", "Lighthouse keeper"});
  database.reset();

  open_with("upgrade.sqlite3", store::embedded_migrations());
  struct Case {
    const char* query;
    std::set<std::string> hits;
  };
  const Case cases[] = {
      {"!?", {"old/0"}},
      {"(", {"old/1"}},
      {"l", {"old/2"}},
      {"keep", {"old/2"}},
      {"lighthouse keeper", {"old/2"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(message_hits(test.query), test.hits) << test.query;
  }
  add_chat("new", {"And now!? A lighthouse."});
  write("DELETE FROM threads WHERE thread_id = 'old'");
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"new/0"}));
  EXPECT_EQ(message_hits("l"), (std::set<std::string>{"new/0"}));
}

// An import writes its rows with the row triggers suspended and indexes them
// at the end: they are found exactly as rows written one by one, the rows
// before them stay found once, and the triggers are back for what follows,
// also after work that failed and was rolled back.
TEST_F(ChatSearchTest, RowsWrittenWithIndexingDeferredAreFoundAndTheTriggersComeBack) {
  add_chat("before", {"a lighthouse!? already here"});
  database->write([&](store::Connection& connection) {
    store::with_row_indexing_deferred(connection, [&] {
      insert_chat(connection, "imported", "Harbour notes (copy)", {"keeper of the lighthouse!?", "∑ 🎉 done"});
      insert_chat(connection, "second", "Plain", {"nothing to see"});
    });
  });
  struct Case {
    const char* query;
    std::set<std::string> hits;
  };
  const Case cases[] = {
      {"lighthouse", {"before/0", "imported/0"}},
      {"kee", {"imported/0"}},
      {"!?", {"before/0", "imported/0"}},
      {"🎉", {"imported/1"}},
      {"∑", {"imported/1"}},
      {"see", {"second/0"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(message_hits(test.query), test.hits) << test.query;
  }
  EXPECT_EQ(title_hits("harbour"), (std::set<std::string>{"Harbour notes (copy)"}));
  EXPECT_EQ(title_hits("("), (std::set<std::string>{"Harbour notes (copy)"}));

  EXPECT_THROW(database->write([&](store::Connection& connection) {
    store::with_row_indexing_deferred(connection, [&] {
      insert_chat(connection, "rolled back", "Lost", {"lighthouse lost!?"});
      throw std::runtime_error("the file was cut short");
    });
  }),
               std::runtime_error);
  EXPECT_EQ(message_hits("lost"), (std::set<std::string>{}));

  add_chat("after", {"one more lighthouse!?"});
  write("UPDATE messages SET content = 'renamed 🎉' WHERE content = 'nothing to see'");
  write("DELETE FROM threads WHERE thread_id = 'before'");
  EXPECT_EQ(message_hits("lighthouse"), (std::set<std::string>{"imported/0", "after/0"}));
  EXPECT_EQ(message_hits("!?"), (std::set<std::string>{"imported/0", "after/0"}));
  EXPECT_EQ(message_hits("🎉"), (std::set<std::string>{"imported/1", "second/0"}));
  EXPECT_EQ(message_hits("see"), (std::set<std::string>{}));
  EXPECT_EQ(title_hits("after"), (std::set<std::string>{"after"}));
  // Each throws when an index holds words no row has, or misses a row's words.
  write("INSERT INTO message_search (message_search) VALUES ('integrity-check')");
  write("INSERT INTO thread_title_search (thread_title_search) VALUES ('integrity-check')");
  write("INSERT INTO message_symbol_search (message_symbol_search) VALUES ('integrity-check')");
}

TEST_F(ChatSearchTest, AChatContinuedLaterGivesItsHitsInChatOrder) {
  add_chat("open", {"lighthouse at dawn!?", "nothing here", "a lighthouse!? again"});
  add_chat("between", std::vector<std::string>(600, "another lighthouse!? elsewhere"));
  continue_chat("open", {"plain", "lighthouse!? once more", "the last lighthouse!?"});

  for (const char* query : {"lighthouse", "lighthou", "!?"}) {
    SearchRequest request{"ada", query, 3, std::string("open")};
    auto answer =
        database->read([&](store::Connection& connection) { return search_chats(connection, request); });
    std::vector<std::int64_t> positions;
    for (const auto& hit : answer.current_thread_results) {
      EXPECT_EQ(hit.thread_id, "open") << query;
      positions.push_back(hit.history_index.value_or(-1));
    }
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 2, 4})) << query;
    EXPECT_EQ(answer.other_thread_results.size(), 3u) << query;
  }
}

// The rows and snippets of a search must be the index's own for the typed
// expression, however the search reaches them.
TEST_F(ChatSearchTest, LongPrefixesFindTheIndexsOwnRowsAndSnippets) {
  std::vector<std::string> contents = {
      "The lighthouse keeper wrote in the lighthouse log.",
      "Lighthouses and a LIGHTHOUSEKEEPER, then more lighthouse talk about the lighthouse lamp.",
      "light and lights but no tower",
      "the lighthouse-keeper's café crème, naïve",
      "NEAR(the lighthouse) OR model",
      "ΣΟΦΙΑ σοφιας and Straße",
      "models modelling remodel",
  };
  // Enough words sharing one prefix that they are not spelled out one by one.
  std::string many = "abcd";
  for (int index = 0; index < 80; ++index) {
    many += " abcd" + std::to_string(1000 + index);
  }
  contents.push_back(many);
  add_chat("words", contents);

  const char* queries[] = {
      "lighthouse",    "Lighthouse",  "lighthous", "lighthouse keep", "lighthouse-keeper",
      "keeper's café", "cafe",        "naive",     "the ligh",        "NEAR(the",
      "σοφια",         "ΣΟΦΙ",        "strasse",   "straße",          "model",
      "modelling",     "abcd",        "abcd1",     "abcd107",         "lighthousez",
      "zzzz",          "light tower", "lights but"};
  database->read([&](store::Connection& connection) {
    SearchScratch scratch(connection);
    auto search_terms_for = [&](std::string_view query) { return terms_as_searched(connection, query); };
    for (const char* query : queries) {
      SearchTerms terms = search_terms_for(query);
      const std::string expression = row_finding_expression(connection, scratch, terms);
      EXPECT_EQ(rows_matching(connection, expression), rows_matching(connection, terms.match_expression))
          << query << " as " << expression;
    }
    EXPECT_NE(row_finding_expression(connection, scratch, search_terms_for("lighthouse")),
              search_terms_for("lighthouse").match_expression)
        << "a long prefix is spelled out as the index's words";
    EXPECT_EQ(row_finding_expression(connection, scratch, search_terms_for("abcd")),
              search_terms_for("abcd").match_expression)
        << "a prefix of too many words is left to the index";
  });

  for (const char* query : queries) {
    SearchRequest request{"ada", query, 100, std::nullopt};
    auto answer =
        database->read([&](store::Connection& connection) { return search_chats(connection, request); });
    database->read([&](store::Connection& connection) {
      auto expected = connection.prepare(
          "SELECT m.position, snippet(message_search, 0, '', '', '…', 16) FROM message_search "
          "JOIN messages m ON m.id = message_search.rowid WHERE message_search MATCH ?1");
      expected.bind(1, terms_as_searched(connection, query).match_expression);
      std::set<std::pair<std::int64_t, std::string>> from_index;
      while (expected.step()) {
        from_index.insert({expected.integer(0), expected.text(1)});
      }
      std::set<std::pair<std::int64_t, std::string>> from_search;
      for (const auto& hit : answer.other_thread_results) {
        if (hit.match_type == "message") {
          from_search.insert({*hit.history_index, hit.snippet});
        }
      }
      EXPECT_EQ(from_search, from_index) << query;
    });
  }
}

} // namespace
} // namespace kavri::search
