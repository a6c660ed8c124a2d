#include "common/utf8_path.h"
#include "features_contract.h"

#include "support/private_files.h"
#include "support/wait_until.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <sqlite3.h>

using kavri::features_contract::FeaturesContract;
using kavri::test_support::encode_path_segment;

namespace {

namespace fs = std::filesystem;

std::set<std::string> thread_ids(const nlohmann::json& threads) {
  std::set<std::string> ids;
  for (const auto& thread : threads) {
    ids.insert(thread.value("thread_id", ""));
  }
  return ids;
}

class BackupsContract : public FeaturesContract {
protected:
  fs::path folder() const { return fs::absolute(m_backend.data_root() / "backups"); }

  // Makes a backup by hand and waits for it; returns its record.
  nlohmann::json back_up() {
    const auto started = client().post("/backups");
    EXPECT_EQ(started.status, 202) << started.body;
    nlohmann::json progress;
    EXPECT_TRUE(kavri::test_support::wait_until([&] {
      progress = client().get("/backups/progress").json();
      return progress["state"] != "running";
    }));
    EXPECT_EQ(progress["state"], "done") << progress.dump();
    return progress["backup"];
  }

  nlohmann::json listing() {
    const auto answer = client().get("/backups");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  kavri::test_support::HttpAnswer restore(const std::string& name) {
    return client().post("/backups/restore", {{"name", name}});
  }
};

TEST_F(BackupsContract, ABackupByHandIsListedAndFollowedToItsEnd) {
  // A new data folder needs no backup before its first migrations.
  auto empty = listing();
  EXPECT_EQ(empty["folder"], folder().string());
  EXPECT_EQ(empty["backups"], nlohmann::json::array());
  EXPECT_EQ(client().get("/backups/progress").json(),
            (nlohmann::json{{"state", "idle"}, {"progress", 0}, {"detail", nullptr}, {"backup", nullptr}}));

  create_profile("ada");
  chat("ada", "harbour", "Where is the lighthouse keeper today");
  const auto started = client().post("/backups");
  ASSERT_EQ(started.status, 202) << started.body;
  EXPECT_EQ(
      started.json(),
      (nlohmann::json{{"state", "running"}, {"progress", 0}, {"detail", nullptr}, {"backup", nullptr}}));
  nlohmann::json progress;
  ASSERT_TRUE(kavri::test_support::wait_until([&] {
    progress = client().get("/backups/progress").json();
    return progress["state"] != "running";
  }));
  EXPECT_EQ(progress["state"], "done") << progress.dump();
  EXPECT_EQ(progress["progress"], 1.0);
  EXPECT_TRUE(progress["detail"].is_null());

  const auto backup = progress["backup"];
  EXPECT_EQ(backup["reason"], "manual");
  EXPECT_TRUE(backup["schema_version"].is_number_integer());
  EXPECT_GT(backup["size_bytes"].get<std::int64_t>(), 0);
  EXPECT_EQ(backup["created_at"].get<std::string>().size(), std::string("2026-12-15T23:00:00Z").size());
  EXPECT_EQ(listing()["backups"], nlohmann::json::array({backup}));
  const fs::path file = folder() / backup["name"].get<std::string>();
  // Under Wine who may open a file cannot be seen; the rest still holds there.
  if (!kavri::test_support::privacy_not_visible()) {
    kavri::test_support::expect_private(file);
    kavri::test_support::expect_private(folder());
  }

  const auto second = back_up();
  EXPECT_EQ(listing()["backups"][0]["name"], second["name"]) << "newest first";
}

TEST_F(BackupsContract, ARestoreBringsBackTheOldDataAndKeepsTheReplacedDataAside) {
  create_profile("ada");
  create_profile("bob", "secret word");
  chat("ada", "harbour", "Where is the lighthouse keeper today");
  const auto before = back_up();

  chat("ada", "later", "A chat written after the backup");
  ASSERT_EQ(client().post("/admin/reset/thread", {{"user_id", "ada"}, {"thread_id", "harbour"}}).status, 200);
  ASSERT_EQ(thread_ids(client().get("/threads?user_id=ada").json()), std::set<std::string>{"later"});
  // bob was unlocked when made; a restore must not leave that standing.
  ASSERT_EQ(client().get("/threads?user_id=bob").status, 200);

  const auto restored = restore(before["name"]);
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(restored.json()["restored"], before);
  const auto safety = restored.json()["safety_backup"];
  EXPECT_EQ(safety["reason"], "restore");

  EXPECT_EQ(thread_ids(client().get("/threads?user_id=ada").json()), std::set<std::string>{"harbour"});
  EXPECT_EQ(search("ada", "lighthouse")["other_thread_results"].size(), 2u)
      << "the search index was restored";
  EXPECT_EQ(client().get("/threads?user_id=bob").status, 423);
  std::set<std::string> listed;
  const auto after_restore = listing();
  for (const auto& backup : after_restore["backups"]) {
    listed.insert(backup["name"]);
  }
  EXPECT_EQ(listed, (std::set<std::string>{before["name"], safety["name"]}));

  // The backend goes on working on the restored data, and the safety copy
  // undoes the restore.
  chat("ada", "harbour", "And tomorrow?");
  ASSERT_EQ(restore(safety["name"]).status, 200);
  EXPECT_EQ(thread_ids(client().get("/threads?user_id=ada").json()), std::set<std::string>{"later"});
}

TEST_F(BackupsContract, NamesAreOnlyEverLookedUpInTheListing) {
  create_profile("ada");
  const auto backup = back_up();
  const std::string name = backup["name"];
  struct Case {
    nlohmann::json name;
    int status;
  };
  for (const Case& bad : std::vector<Case>{{"../kavri.sqlite3", 422},
                                           {"backups/" + name, 422},
                                           {"..", 422},
                                           {std::string("manual\0.db", 10), 422},
                                           {"", 422},
                                           {nullptr, 422},
                                           {7, 422},
                                           {"kavri.sqlite3", 404},
                                           {name + ".partial", 404},
                                           {"manual-schema-040-20200101T000000Z.db", 404}}) {
    const auto answer = client().post("/backups/restore", {{"name", bad.name}});
    EXPECT_EQ(answer.status, bad.status) << bad.name.dump() << ": " << answer.body;
    EXPECT_FALSE(answer.detail().empty());
    if (bad.name.is_string() && bad.name != "") {
      const auto removal = client().remove("/backups/" + encode_path_segment(bad.name.get<std::string>()));
      EXPECT_EQ(removal.status, bad.status) << bad.name.dump() << ": " << removal.body;
    }
  }
  EXPECT_TRUE(fs::exists(m_backend.data_root() / "kavri.sqlite3"));

  const auto removed = client().remove("/backups/" + encode_path_segment(name));
  EXPECT_EQ(removed.status, 204);
  EXPECT_TRUE(removed.body.empty());
  EXPECT_EQ(listing()["backups"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(folder() / name));
  EXPECT_EQ(client().remove("/backups/" + encode_path_segment(name)).status, 404);
}

TEST_F(BackupsContract, ABackupFromANewerVersionIsRefusedAndChangesNothing) {
  create_profile("ada");
  chat("ada", "harbour", "Where is the lighthouse keeper today");
  const auto backup = back_up();
  const std::string newer_name = "manual-schema-9999-20260101T000000Z.db";
  fs::copy_file(folder() / backup["name"].get<std::string>(), folder() / newer_name);
  sqlite3* newer = nullptr;
  ASSERT_EQ(sqlite3_open(kavri::common::utf8_of(folder() / newer_name).c_str(), &newer), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(newer,
                         "INSERT INTO schema_version (version, name, applied_at) VALUES (9999, 'later', 'x')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(newer);
  chat("ada", "later", "A chat written after the backup");

  const auto answer = restore(newer_name);
  EXPECT_EQ(answer.status, 422) << answer.body;
  EXPECT_NE(answer.detail().find("newer version"), std::string::npos) << answer.detail();
  EXPECT_EQ(thread_ids(client().get("/threads?user_id=ada").json()),
            (std::set<std::string>{"harbour", "later"}));
  EXPECT_EQ(listing()["backups"].size(), 2u) << "a refused restore took a safety copy";
}

TEST_F(BackupsContract, ABackupOfAnOlderSchemaIsUpgradedAsItIsRestored) {
  create_profile("ada");
  back_up();
  // A copy made by the release at 5c57b2e, as its upgrade would have left it.
  const fs::path fixture =
      fs::path(__FILE__).parent_path().parent_path() / "app" / "fixtures" / "schema-031-5c57b2e.sqlite3";
  const std::string old_name = "before-upgrade-schema-031-20260101T000000Z.db";
  fs::copy_file(fixture, folder() / old_name);

  const auto answer = restore(old_name);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["restored"]["schema_version"], 31);
  EXPECT_EQ(answer.json()["safety_backup"]["schema_version"], listing()["backups"][0]["schema_version"]);
  EXPECT_EQ(thread_ids(client().get("/threads?user_id=ada").json()),
            (std::set<std::string>{"harbour", "garden"}));
  EXPECT_FALSE(search("ada", "lighthouse")["other_thread_results"].empty()) << "the upgrade built no indexes";
  chat("ada", "harbour", "Is the lighthouse keeper back?");
}

TEST_F(BackupsContract, ARestoreNeverShortensTheWaitForPasswordGuesses) {
  create_profile("bob", "secret word");
  const auto before = back_up();
  ASSERT_EQ(client().post("/users/bob/lock").status, 200);
  int status = 0;
  for (int guess = 0; guess < 10 && status != 429; ++guess) {
    status = client().post("/users/bob/unlock", {{"password", "wrong " + std::to_string(guess)}}).status;
  }
  ASSERT_EQ(status, 429) << "the guesses never had to wait";

  ASSERT_EQ(restore(before["name"]).status, 200);
  EXPECT_EQ(client().post("/users/bob/unlock", {{"password", "secret word"}}).status, 429);
}

TEST_F(BackupsContract, ARestoreEndsTheChatsAtWorkFirstAndLetsNewOnesStartAfter) {
#ifdef _WIN32
  // Ending the chats at work leans on cancelling a request to Ollama, which shuts its socket down;
  // under Wine that leaves a WSAPoll already waiting on it asleep until its own
  // timeout (see OllamaClientTest.CancelAbortsAWaitingStreamAndKeepsThePartialAnswer).
  GTEST_SKIP() << "Wine does not wake a waiting WSAPoll when its socket is shut down";
#endif

  create_profile("ada");
  const auto before = back_up();
  const auto started = client().post("/vude", {{"prompt", "[[tokens:6]][[hold_after:2]] go"},
                                               {"user_id", "ada"},
                                               {"thread_id", "busy"},
                                               {"vude_model", "qwen3:8b"},
                                               {"temperature", nullptr},
                                               {"reasoning_mode", "off"},
                                               {"thread_title", "Busy"},
                                               {"cross_vude_memory", false},
                                               {"auto_compact_long_chats", false},
                                               {"attachments", nlohmann::json::array()}});
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string run_id = started.json()["run_id"];
  const auto answering = client().read_events("/vude/stream/" + run_id, [](const auto& events) {
    return std::any_of(events.begin(), events.end(),
                       [](const auto& event) { return event["type"] == "token"; });
  });
  ASSERT_FALSE(answering.events.empty()) << answering.raw_text;

  // The fake holds its answer for a minute: the restore must not wait for it,
  // and the chat is free again once it is done.
  const auto restored = restore(before["name"]);
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(client().get("/runs/" + run_id).status, 404) << "the run is not part of the restored data";
  EXPECT_TRUE(client().get("/threads?user_id=ada").json().empty());
  chat("ada", "busy", "A prompt after the restore");
  m_ollama.release_holds();
}

TEST_F(BackupsContract, AFailedUpgradeKeepsTheProcessAnsweringWithItsReason) {
  create_profile("ada");
  chat("ada", "harbour", "Where is the lighthouse keeper today");
  // A database that looks one migration behind although it already holds
  // that migration's columns: applying it again fails.
  m_backend.kill();
  m_backend.write_database([](kavri::store::Connection& connection) {
    connection.execute("DELETE FROM schema_version WHERE version = 40");
  });
  EXPECT_THROW(m_backend.restart(), std::runtime_error);
  ASSERT_TRUE(m_backend.running()) << "a failed start ended the process";

  const auto client = m_backend.client();
  const auto status = client.get("/status").json();
  EXPECT_EQ(status["startup_phase"], "failed");
  const std::string detail = status.value("startup_detail", "");
  for (const std::string& part :
       {std::string("040_unlock_failures"), std::string("duplicate column name"),
        std::string("as it was before"), (folder() / "before-upgrade-schema-").string()}) {
    EXPECT_NE(detail.find(part), std::string::npos) << part << " missing from: " << detail;
  }
  for (const std::string path : {"/users", "/backups", "/threads?user_id=ada"}) {
    const auto answer = client.get(path);
    EXPECT_EQ(answer.status, 503) << path;
    EXPECT_EQ(answer.detail(), detail) << path;
  }
  EXPECT_NE(m_backend.output().find(detail), std::string::npos) << "the log does not say it";
}

} // namespace
