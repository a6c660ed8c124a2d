#include "support/backend_process.h"
#include "support/raw_connection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

namespace {

using kavri::test_support::BackendProcess;
using kavri::test_support::HttpAnswer;
using nlohmann::json;

// One message of each shape a chat can hold: a prompt with a binary
// attachment, an answer with its reasoning and run, a compaction marker.
const char* seeded_chat_sql = R"(
INSERT INTO threads (user_id, thread_id, title, vude_model, temperature, temperature_recorded, last_mode,
                     last_prompt, last_run_id, created_at, updated_at)
  VALUES ('ada', 'main', 'Soup recipes', 'fake-model', 0.4, 1, 'vude', 'And a soup?', 'run-first',
          '2026-01-01T10:00:00.000Z', '2026-01-01T10:05:00.000Z');
INSERT INTO messages (thread_ref, position, role, content, attachments_json, created_at)
  VALUES (1, 0, 'user', 'What goes in a broth?',
          '[{"kind":"image","name":"pot.png","media_type":"image/png","byte_size":6,"data_url":"data:image/png;base64,AAEC/f7/"}]',
          '2026-01-01T10:00:00.000Z');
INSERT INTO messages (thread_ref, position, role, content, run_id, thinking, created_at)
  VALUES (1, 1, 'assistant', 'Bones, water and time.', 'run-first', 'The user asks about broth.',
          '2026-01-01T10:00:05.000Z');
INSERT INTO messages (thread_ref, position, role, content, kind, compaction_reason, thread_summary,
                      compacted_message_count, newly_compacted_message_count, detected_context_window, created_at)
  VALUES (1, 2, 'system', '', 'context_compacted', 'manual', 'Broth talk.', 2, 2, 8192, '2026-01-01T10:01:00.000Z');
INSERT INTO messages (thread_ref, position, role, content, created_at)
  VALUES (1, 3, 'user', 'And a soup?', '2026-01-01T10:02:00.000Z');
INSERT INTO runs (run_id, thread_ref, mode, status, vude_model, temperature, reasoning_mode, prompt, started_at,
                  finished_at, events_json, diagnostics_json)
  VALUES ('run-first', 1, 'vude', 'completed', 'fake-model', 0.4, 'on', 'What goes in a broth?',
          '2026-01-01T10:00:00.000Z', '2026-01-01T10:00:05.000Z',
          '[{"type":"thinking_token","token":"The user asks"},{"type":"run_completed","run_id":"run-first"}]',
          '{"first_token_latency_ms":120,"total_duration_ms":5000}');
)";

class ExportContract : public ::testing::Test {
protected:
  BackendProcess m_backend;
  kavri::test_support::BackendClient m_client = m_backend.client();

  void create_profile(const std::string& user_id, std::optional<std::string> password = std::nullopt) {
    const auto answer =
        m_client.post("/users", {{"user_id", user_id}, {"password", password ? json(*password) : json()}});
    ASSERT_EQ(answer.status, 200) << answer.body;
  }

  // A profile with the seeded chat, a branch of it and a memory.
  void seed_profile() {
    create_profile("ada");
    m_backend.write_database(
        [](kavri::store::Connection& connection) { connection.execute(seeded_chat_sql); });
    ASSERT_EQ(m_client.post("/threads/main/branch", {{"user_id", "ada"}, {"after_message_count", 2}}).status,
              200);
    ASSERT_EQ(m_client.post("/memories", {{"user_id", "ada"}, {"text", "Likes soup"}}).status, 201);
  }

  HttpAnswer import(const std::string& query, const std::string& body) {
    return m_client.send("POST", "/import?" + query, body, {{"Content-Type", "application/json"}});
  }

  json export_json(const std::string& query) {
    const auto answer = m_client.get("/export?format=json&" + query);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  // Each hit of a search (the query form-encoded) as "thread_id/match_type/history_index".
  std::set<std::string> search(const std::string& user_id, const std::string& query) {
    const auto answer = m_client.get("/search?user_id=" + user_id + "&q=" + query + "&limit=20");
    EXPECT_EQ(answer.status, 200) << answer.body;
    const json results = answer.json()["other_thread_results"];
    std::set<std::string> hits;
    for (const auto& hit : results) {
      hits.insert(hit["thread_id"].get<std::string>() + "/" + hit["match_type"].get<std::string>() + "/" +
                  (hit["history_index"].is_null() ? "title" : hit["history_index"].dump()));
    }
    return hits;
  }

  std::size_t chat_count(const std::string& user_id) {
    return m_client.get("/threads?user_id=" + user_id).json().size();
  }
};

// The export with what an import may change taken out: the time of export,
// the profile's name and creation, and run and memory ids (numbered in the
// order they first appear, so references must still match).
json comparable(json document) {
  document.erase("exported_at");
  std::map<std::string, std::string> renamed;
  std::function<void(json&)> visit = [&](json& value) {
    if (value.is_array()) {
      for (auto& item : value) {
        visit(item);
      }
      return;
    }
    if (!value.is_object()) {
      return;
    }
    for (auto& [key, item] : value.items()) {
      if ((key == "run_id" || key == "last_run_id" || key == "memory_id") && item.is_string() &&
          !item.get<std::string>().empty()) {
        const auto [entry, added] =
            renamed.emplace(item.get<std::string>(), "id-" + std::to_string(renamed.size()));
        item = entry->second;
      } else {
        visit(item);
      }
    }
  };
  for (auto& profile : document["profiles"]) {
    profile.erase("user_id");
    profile.erase("created_at");
  }
  visit(document);
  return document;
}

TEST_F(ExportContract, ExportImportExportKeepsEveryChatRunAndMemory) {
  seed_profile();
  const auto answer = m_client.get("/export?user_id=ada&format=json");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/json");
  EXPECT_TRUE(answer.header("content-disposition").starts_with("attachment; filename=\"kavri-ada-"));
  const json first = answer.json();
  EXPECT_EQ(first["format"], "kavri-vude-export");
  EXPECT_EQ(first["version"], 1);
  ASSERT_EQ(first["profiles"].size(), 1u);
  const json& chats = first["profiles"][0]["chats"];
  ASSERT_EQ(chats.size(), 2u) << "the chat and its branch";
  EXPECT_EQ(chats[0]["messages"].size(), 4u);
  EXPECT_EQ(chats[0]["messages"][0]["attachments"][0]["data_url"], "data:image/png;base64,AAEC/f7/");
  EXPECT_EQ(chats[0]["messages"][1]["thinking"], "The user asks about broth.");
  EXPECT_EQ(chats[0]["runs"][0]["diagnostics"]["first_token_latency_ms"], 120);
  EXPECT_EQ(chats[0]["runs"][0]["events"][0]["type"], "thinking_token");
  EXPECT_EQ(chats[0]["temperature"], 0.4);
  EXPECT_EQ(first["profiles"][0]["memories"][0]["memory"], "Likes soup");
  EXPECT_EQ(answer.body.find("password"), std::string::npos);

  const auto imported = import("new_profile=copy", answer.body);
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.json(), (json{{"user_id", "copy"}, {"chats_imported", 2}, {"messages_imported", 6}}));
  const json second = export_json("user_id=copy");
  EXPECT_EQ(comparable(second), comparable(first));
  EXPECT_NE(second["profiles"][0]["chats"][0]["runs"][0]["run_id"], "run-first") << "run ids are global";
  // Search finds the imported chats as it finds the ones written here: by a
  // word, by a symbol, by a title.
  for (const char* query : {"broth", "%3F", "soup"}) {
    const auto original = search("ada", query);
    ASSERT_FALSE(original.empty()) << query;
    EXPECT_EQ(search("copy", query), original) << query;
  }

  // Into the same profile again: nothing is overwritten, the chats come in beside.
  const auto again = import("user_id=ada", answer.body);
  ASSERT_EQ(again.status, 200) << again.body;
  const json doubled = export_json("user_id=ada");
  ASSERT_EQ(doubled["profiles"][0]["chats"].size(), 4u);
  EXPECT_EQ(doubled["profiles"][0]["chats"][0], first["profiles"][0]["chats"][0])
      << "the original is untouched";
  std::set<std::string> thread_ids;
  for (const auto& chat : doubled["profiles"][0]["chats"]) {
    thread_ids.insert(chat["thread_id"].get<std::string>());
  }
  EXPECT_EQ(thread_ids.size(), 4u);
}

TEST_F(ExportContract, OneChatOrEverythingAndMarkdown) {
  seed_profile();
  const json chat = export_json("user_id=ada&thread_id=main");
  ASSERT_EQ(chat["profiles"][0]["chats"].size(), 1u);
  EXPECT_EQ(chat["profiles"][0]["memories"], json::array()) << "memories belong to the profile";
  create_profile("bob");
  const json everything = export_json("");
  EXPECT_EQ(everything["profiles"].size(), 2u);

  const auto markdown = m_client.get("/export?user_id=ada&thread_id=main&format=markdown");
  ASSERT_EQ(markdown.status, 200) << markdown.body;
  EXPECT_EQ(markdown.header("content-type"), "text/markdown; charset=utf-8");
  EXPECT_TRUE(markdown.header("content-disposition")
                  .ends_with("-ada-Soup-recipes-" +
                             everything["exported_at"].get<std::string>().substr(0, 10) + ".md\""));
  EXPECT_NE(markdown.body.find("# Soup recipes"), std::string::npos);
  EXPECT_NE(markdown.body.find("- pot.png"), std::string::npos);

  const auto archive = m_client.get("/export?format=markdown");
  ASSERT_EQ(archive.status, 200) << archive.body;
  EXPECT_EQ(archive.header("content-type"), "application/zip");
  EXPECT_TRUE(archive.body.starts_with("PK\x03\x04"));
  EXPECT_NE(archive.body.find("ada/Soup-recipes.md"), std::string::npos);
  EXPECT_NE(archive.body.find("ada/Soup-recipes-branch.md"), std::string::npos);

  EXPECT_EQ(m_client.get("/export?user_id=ada&thread_id=nope&format=json").status, 404);
  EXPECT_EQ(m_client.get("/export?user_id=nobody&format=json").status, 404);
  EXPECT_EQ(m_client.get("/export?user_id=ada&format=pdf").status, 422);
  EXPECT_EQ(m_client.get("/export?format=json", kavri::test_support::SendToken::no).status, 401);
}

TEST_F(ExportContract, LockedProfilesAreRefused) {
  create_profile("ada");
  create_profile("vault", "secret words");
  ASSERT_EQ(m_client.post("/users/vault/lock").status, 200);
  const auto own = m_client.get("/export?user_id=vault&format=json");
  EXPECT_EQ(own.status, 423) << own.body;
  const auto everything = m_client.get("/export?format=markdown");
  EXPECT_EQ(everything.status, 403);
  EXPECT_NE(everything.detail().find("'vault'"), std::string::npos) << everything.detail();
  EXPECT_EQ(import("user_id=vault", R"({"format":"kavri-vude-export","version":1,"profiles":[]})").status,
            423);
}

std::string valid_chat(const std::string& thread_id, const std::string& role = "user") {
  return R"({"thread_id":")" + thread_id +
         R"(","title":"T","created_at":"2026-01-01T00:00:00.000Z","messages":[)"
         R"({"role":")" +
         role + R"(","content":"hi","created_at":"2026-01-01T00:00:00.000Z"}]})";
}

std::string export_file(const std::string& chats, const std::string& version = "1") {
  return R"({"format":"kavri-vude-export","version":)" + version +
         R"(,"profiles":[{"user_id":"x","chats":[)" + chats + "]}]}";
}

TEST_F(ExportContract, HostileImportsAreRefusedAndChangeNothing) {
  create_profile("ada");
  const std::string whole = export_file(valid_chat("a") + "," + valid_chat("b"));
  struct Case {
    std::string name;
    std::string query;
    std::string body;
    int status;
    std::string detail;
  };
  const std::vector<Case> cases{
      {"not an export", "user_id=ada", R"({"hello":"world"})", 422, "not a Kavri Vude export"},
      {"a bare number", "user_id=ada", "42", 422, "not a Kavri Vude export"},
      {"another format", "user_id=ada", R"({"format":"other","version":1,"profiles":[]})", 422,
       "not a Kavri Vude export"},
      {"a newer version", "user_id=ada", export_file(valid_chat("a"), "2"), 422,
       "made by a newer version of Kavri Vude"},
      {"a newer version named after the chats", "new_profile=fresh",
       R"({"profiles":[{"chats":[)" + valid_chat("a") + R"(]}],"format":"kavri-vude-export","version":7})",
       422, "made by a newer version of Kavri Vude"},
      {"cut short", "user_id=ada", whole.substr(0, whole.size() / 2 + 7), 422, "not valid JSON"},
      {"invalid JSON", "user_id=ada", R"({"format": kavri})", 422, "not valid JSON"},
      {"invalid UTF-8", "user_id=ada", export_file(valid_chat("caf\xc3\x28")), 422, "UTF-8"},
      {"deeply nested", "user_id=ada", std::string(200000, '['), 422, "nests deeper"},
      {"deeply nested in a chat", "user_id=ada",
       export_file(R"({"thread_id":"a","created_at":"x","messages":[],"extra":)" + std::string(50, '[') +
                   std::string(50, ']') + "}"),
       422, "nests deeper"},
      {"a bad second chat undoes the first", "new_profile=fresh",
       export_file(valid_chat("a") + "," + valid_chat("b", "robot")), 422, "robot"},
      {"a chat that is not an object", "user_id=ada", export_file(R"("chat")"), 422, "an object"},
      {"an empty body", "user_id=ada", "", 422, "no file"},
      {"a profile that exists", "new_profile=ada", whole, 409, "already exists"},
      {"both destinations", "user_id=ada&new_profile=fresh", whole, 422, "not both"},
      {"a conversation without messages", "user_id=ada", R"([{"title":"x"}])", 422, "mapping"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const auto answer = import(each.query, each.body);
    EXPECT_EQ(answer.status, each.status) << answer.body;
    EXPECT_NE(answer.detail().find(each.detail), std::string::npos) << answer.detail();
  }
  const auto wrong_type =
      m_client.send("POST", "/import?user_id=ada", whole, {{"Content-Type", "text/plain"}});
  EXPECT_EQ(wrong_type.status, 415);

  kavri::test_support::RawConnection connection(m_backend.port());
  connection.send("POST /import?user_id=ada HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_backend.port()) +
                  "\r\nX-Kavri-Instance-Token: " + m_backend.token() +
                  "\r\nContent-Type: application/json\r\nContent-Length: 600000000\r\n\r\n{}");
  const std::string refused = connection.receive_answer();
  EXPECT_EQ(kavri::test_support::answer_status(refused), 413) << refused;

  EXPECT_EQ(chat_count("ada"), 0u);
  const auto profiles = m_client.get("/users").json();
  EXPECT_EQ(profiles.size(), 1u) << profiles.dump();
}

TEST_F(ExportContract, TakesFilesLargerThanOtherRequestsAndKeepsAttachmentsAsNames) {
  create_profile("ada");
  const auto files_before = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_backend.data_root())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  const auto before = files_before();
  // The bulk sits in an attachment, which no search index reads.
  const std::string chat =
      R"({"thread_id":"big","created_at":"2026-01-01T00:00:00.000Z","messages":[{"role":"user","content":"big",)"
      R"("created_at":"2026-01-01T00:00:00.000Z","attachments":[{"kind":"file","name":"../../escape.txt",)"
      R"("media_type":"text/plain","text_content":")" +
      std::string(65 * 1024 * 1024, 'x') +
      R"(","byte_size":2},{"kind":"file","name":"C:\\temp\\..",)"
      R"("media_type":"text/plain","text_content":"hi","byte_size":2}]}]})";
  const auto answer = import("user_id=ada", export_file(chat));
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const auto history = m_client.get("/threads/big/history?user_id=ada").json();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["attachments"][0]["name"], "escape.txt");
  EXPECT_EQ(history[0]["attachments"][1]["name"], "attachment");
  std::set<std::string> added;
  for (const auto& name : files_before()) {
    if (!before.contains(name) && !name.starts_with("kavri.sqlite3")) {
      added.insert(name);
    }
  }
  EXPECT_TRUE(added.empty()) << *added.begin();
}

TEST_F(ExportContract, ARunStillGoingWhenExportedComesInFailed) {
  const std::string chat =
      R"({"thread_id":"live","created_at":"2026-01-01T00:00:00.000Z","messages":[],"runs":[)"
      R"({"run_id":"run-exported-live","mode":"vude","status":"running","started_at":"2026-01-01T00:00:00.000Z"}]})";
  ASSERT_EQ(import("new_profile=ada", export_file(chat)).status, 200);
  const auto run = m_client.get("/runs/run-exported-live").json();
  EXPECT_EQ(run["status"], "failed");
  EXPECT_NE(run["error"].get<std::string>().find("still going when it was exported"), std::string::npos);
}

// Another assistant's data export: the message tree's fork becomes a branch.
const char* conversations_file = R"([{
  "title": "Plant care", "create_time": 1700000000.5, "update_time": 1700000600.25, "current_node": "answer-2",
  "mapping": {
    "root": {"id": "root", "message": null, "parent": null, "children": ["system"]},
    "system": {"id": "system", "parent": "root", "children": ["question"],
      "message": {"author": {"role": "system"}, "content": {"content_type": "text", "parts": [""]},
                  "create_time": null, "metadata": {"is_visually_hidden_from_conversation": true}}},
    "question": {"id": "question", "parent": "system", "children": ["answer-1", "answer-2"],
      "message": {"author": {"role": "user"}, "content": {"content_type": "text", "parts": ["How often do I water a fern?"]},
                  "create_time": 1700000001, "metadata": {}}},
    "answer-1": {"id": "answer-1", "parent": "question", "children": [],
      "message": {"author": {"role": "assistant"}, "content": {"content_type": "text", "parts": ["Once a week."]},
                  "create_time": 1700000002, "metadata": {}}},
    "answer-2": {"id": "answer-2", "parent": "question", "children": [],
      "message": {"author": {"role": "assistant"}, "content": {"content_type": "text", "parts": ["Keep it moist,", "never soggy."]},
                  "create_time": 1700000003, "metadata": {}}}
  }
}])";

TEST_F(ExportContract, ConversationsFileBecomesChatsWithBranches) {
  const auto answer = import("new_profile=gardener", conversations_file);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json(), (json{{"user_id", "gardener"}, {"chats_imported", 2}, {"messages_imported", 4}}));
  const json chats = export_json("user_id=gardener")["profiles"][0]["chats"];
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_EQ(chats[0]["title"], "Plant care");
  EXPECT_EQ(chats[0]["created_at"], "2023-11-14T22:13:20.500Z");
  EXPECT_EQ(chats[0]["messages"], (json{{{"role", "user"},
                                         {"content", "How often do I water a fern?"},
                                         {"created_at", "2023-11-14T22:13:21.000Z"}},
                                        {{"role", "assistant"},
                                         {"content", "Keep it moist,\nnever soggy."},
                                         {"created_at", "2023-11-14T22:13:23.000Z"}}}));
  EXPECT_EQ(chats[1]["title"], "Plant care (branch)");
  ASSERT_EQ(chats[1]["messages"].size(), 2u);
  EXPECT_EQ(chats[1]["messages"][0], chats[0]["messages"][0]);
  EXPECT_EQ(chats[1]["messages"][1]["content"], "Once a week.");
}

} // namespace
