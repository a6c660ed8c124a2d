// Measures GET /search's work (the FTS5 queries behind it) over one profile
// holding chats of 100 messages each (100,000 messages unless told otherwise),
// written through the same schema, migrations and triggers as the backend.
// Prints per-query latency.

#include "features/search/chat_search.h"
#include "store/database.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kavri;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int messages_per_chat = 100;
int chat_count = 1000;

constexpr const char* usage =
    "usage: search-benchmark [--messages N] [--keep]\n"
    "  Generates a profile of N messages (default 100000, in chats of 100) and times every kind of\n"
    "  query, directly and over HTTP. --keep leaves the generated database in the temporary folder.\n";
constexpr int samples_per_query = 30;

std::vector<std::string> make_vocabulary(std::mt19937& random) {
  std::vector<std::string> words = {"the",    "and",    "model",   "lighthouse",
                                    "python", "memory", "request", "answer"};
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> length(3, 10);
  while (words.size() < 20000) {
    std::string word;
    for (int index = length(random); index > 0; --index) {
      word += static_cast<char>(letter(random));
    }
    words.push_back(word);
  }
  return words;
}

// Word frequencies follow a Zipf-like curve, so some words are everywhere
// and most are rare, as in real chats.
std::string make_text(std::mt19937& random, const std::vector<std::string>& words) {
  std::uniform_int_distribution<int> length(12, 80);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text;
  for (int index = length(random); index > 0; --index) {
    auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(words.size()), unit(random))) - 1;
    text += (text.empty() ? "" : " ") + words[std::min(rank, words.size() - 1)];
  }
  // About one message in 1,250 ends in emoji or mathematical symbols, which
  // the word index cannot see.
  static const char* const symbol_endings[] = {" 😀", " 🎉🎉", " ∑∫√∞", " ✓"};
  std::uniform_int_distribution<int> symbol_draw(0, 1249);
  const int draw = symbol_draw(random);
  const std::string ending = draw < 4 ? symbol_endings[draw] : "";
  return text + ". See f(x) for details." + ending;
}

// The file is new and thrown away after the run, so it is filled without a
// journal, without syncing and without overwriting freed pages, with a page
// cache large enough for the full-text index's merges; the backend's own
// settings come back before anything is measured.
void set_bulk_loading(store::Database& database, bool bulk) {
  database.read([bulk](store::Connection& connection) {
    connection.execute(bulk ? "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF;"
                              "PRAGMA cache_size=-1048576"
                            : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;"
                              "PRAGMA cache_size=-2000");
  });
}

constexpr int chats_per_transaction = 100;

constexpr const char* move_staged_messages =
    "INSERT INTO messages (thread_ref, position, role, content, created_at) "
    "SELECT thread_ref, position, role, content, '2026-01-01T00:00:00.000Z' FROM staged_messages ORDER BY "
    "rowid;"
    "DELETE FROM staged_messages";

// Writes the rows through the backend's schema and triggers, so the indexes
// are the ones the backend keeps. Messages are staged in a plain table and
// moved in one statement per chat: the full-text index writes its pending
// words out at the end of every statement, so a statement per message would
// leave a segment per message to merge (the slow part of writing a million),
// while one per chat leaves segments like a chat written in one sitting. Returns the vocabulary the texts
// were drawn from.
std::vector<std::string> generate(store::Database& database) {
  std::mt19937 random(20261215);
  auto words = make_vocabulary(random);
  set_bulk_loading(database, true);
  database.write([&](store::Connection& connection) {
    connection.execute(
        "INSERT INTO profiles (user_id, password_hash, created_at) VALUES ('bench', NULL, "
        "'2026-01-01T00:00:00.000Z');"
        "CREATE TEMP TABLE staged_messages (thread_ref INTEGER, position INTEGER, role TEXT, content TEXT)");
  });
  for (int first_chat = 0; first_chat < chat_count; first_chat += chats_per_transaction) {
    database.write([&](store::Connection& connection) {
      auto thread = connection.prepare(
          "INSERT INTO threads (user_id, thread_id, title, vude_model, created_at, updated_at) "
          "VALUES ('bench', ?1, ?2, 'qwen3:8b', '2026-01-01T00:00:00.000Z', ?3)");
      auto message = connection.prepare(
          "INSERT INTO staged_messages (thread_ref, position, role, content) VALUES (?1, ?2, ?3, ?4)");
      for (int chat = first_chat; chat < std::min(chat_count, first_chat + chats_per_transaction); ++chat) {
        thread.bind(1, "chat-" + std::to_string(chat))
            .bind(2, words[static_cast<std::size_t>(chat) % 300] + " " +
                         words[300 + static_cast<std::size_t>(chat)])
            .bind(3, "2026-01-01T00:00:" + std::to_string(10 + chat % 50) + ".000Z")
            .run();
        thread.reset();
        auto thread_ref = connection.last_insert_id();
        for (int position = 0; position < messages_per_chat; ++position) {
          message.bind(1, thread_ref)
              .bind(2, position)
              .bind(3, position % 2 == 0 ? "user" : "assistant")
              .bind(4, make_text(random, words))
              .run();
          message.reset();
        }
        connection.execute(move_staged_messages);
      }
    });
  }
  set_bulk_loading(database, false);
  return words;
}

// Time this thread spent on a processor: on a machine shared with other work
// the wall-clock figures include waiting for a core, this does not.
double thread_processor_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void measure(store::Database& database, const char* label, const std::string& query, bool with_current_chat) {
  search::SearchRequest request{"bench", query, 8, std::nullopt};
  if (with_current_chat) {
    request.current_thread_id = "chat-7";
  }
  std::vector<double> milliseconds;
  std::vector<double> processor_milliseconds;
  std::size_t hits = 0;
  for (int sample = 0; sample < samples_per_query; ++sample) {
    auto started = Clock::now();
    const double processor_started = thread_processor_milliseconds();
    auto answer = database.read(
        [&](store::Connection& connection) { return search::search_chats(connection, request); });
    processor_milliseconds.push_back(thread_processor_milliseconds() - processor_started);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    hits = answer.current_thread_results.size() + answer.other_thread_results.size();
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::sort(processor_milliseconds.begin(), processor_milliseconds.end());
  std::printf(
      "%-34s median %7.2f ms   p95 %7.2f ms   max %7.2f ms   (%zu hits; processor median %.2f ms, "
      "p95 %.2f ms)\n",
      label, milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 95 / 100],
      milliseconds.back(), hits, processor_milliseconds[processor_milliseconds.size() / 2],
      processor_milliseconds[processor_milliseconds.size() * 95 / 100]);
}

// The same searches as GET /search answers them from the real backend
// process, HTTP and JSON included.
void measure_over_http(const std::filesystem::path& data_root, const std::vector<std::string>& queries) {
  auto backend = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "backend" /
                 "kavri-backend";
  const std::string token = "search-benchmark-token";
  const int port = test_support::find_free_port();
  // Its log lines would bury the figures, so they go beside the data.
  test_support::ChildProcess child(backend, {"--host", "127.0.0.1", "--port", std::to_string(port)},
                                   {{"KAVRI_INSTANCE_TOKEN", token}, {"KAVRI_DATA_DIR", data_root.string()}},
                                   data_root / "backend-output.log");
  httplib::Client client("127.0.0.1", port);
  client.set_default_headers({{"X-Kavri-Instance-Token", token}});
  // The port opens before the backend is ready; only then does /search answer.
  auto ready = [&] {
    auto answer = client.Get("/status");
    return answer && answer->status == 200 &&
           answer->body.find("\"startup_phase\":\"ready\"") != std::string::npos;
  };
  if (!test_support::wait_until(ready, std::chrono::seconds(30))) {
    std::printf("could not start %s\n", backend.c_str());
    return;
  }
  for (const auto& query : queries) {
    std::vector<double> milliseconds;
    for (int sample = 0; sample < samples_per_query; ++sample) {
      auto request_started = Clock::now();
      httplib::Params parameters{
          {"user_id", "bench"}, {"q", query}, {"limit", "8"}, {"current_thread_id", "chat-7"}};
      auto answer = client.Get("/search", parameters, httplib::Headers{});
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - request_started).count());
      if (!answer || answer->status != 200) {
        std::printf("GET /search failed for %s\n", query.c_str());
        return;
      }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("HTTP GET /search q=%-16s median %7.2f ms   p95 %7.2f ms   max %7.2f ms\n", query.c_str(),
                milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 95 / 100],
                milliseconds.back());
  }
}

} // namespace

int main(int argc, char** argv) {
  bool keep = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", usage);
      return 0;
    }
    if (argument == "--keep") {
      keep = true;
    } else if (argument == "--messages" && index + 1 < argc) {
      char* end = nullptr;
      const long messages = std::strtol(argv[++index], &end, 10);
      if (*end != '\0' || messages < messages_per_chat) {
        std::fprintf(stderr, "--messages takes a whole number of at least %d\n%s", messages_per_chat, usage);
        return 2;
      }
      chat_count = static_cast<int>(messages / messages_per_chat);
    } else {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
  }
  auto folder = std::filesystem::temp_directory_path() / ("kavri-search-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    auto database = store::Database::open(folder / store::Database::file_name);
    database->apply_migrations(store::embedded_migrations());
    auto started = Clock::now();
    auto words = generate(*database);
    const std::string& rare_word = words[15000];
    std::printf("generated %d messages in %d chats in %.1f s\n", chat_count * messages_per_chat, chat_count,
                std::chrono::duration<double>(Clock::now() - started).count());

    measure(*database, "common word \"the\"", "the", true);
    measure(*database, "two common words", "the model", true);
    measure(*database, "frequent word \"lighthouse\"", "lighthouse", true);
    measure(*database, "word in few messages", rare_word, true);
    measure(*database, "one-letter prefix \"l\"", "l", true);
    measure(*database, "two-letter prefix \"li\"", "li", true);
    measure(*database, "no match", "zzzzzzzzzzzz", true);
    measure(*database, "operators as text", "\"NEAR(the* OR model\"", true);
    measure(*database, "punctuation only \".\" (everywhere)", ".", true);
    measure(*database, "punctuation only \"!?\" (nowhere)", "!?", true);
    measure(*database, "emoji \"😀\" (rare)", "😀", true);
    measure(*database, "emoji \"🎉🎉\" (rare)", "🎉🎉", true);
    measure(*database, "symbols \"∑∫√∞\" (rare)", "∑∫√∞", true);
    measure(*database, "symbol \"✓\" (rare)", "✓", true);
    measure(*database, "emoji \"🦄\" (nowhere)", "🦄", true);
    measure(*database, "no current chat, common word", "the", false);
    measure_over_http(folder,
                      {"the", "the model", "lighthouse", rare_word, "l", "li", "!?", "😀", "🎉🎉", "∑∫√∞", "✓"});
  }
  if (keep) {
    std::printf("kept the database in %s\n", folder.c_str());
  } else {
    std::filesystem::remove_all(folder);
  }
  return 0;
}
