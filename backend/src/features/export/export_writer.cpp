#include "features/export/export_writer.h"

#include "common/json_text.h"
#include "features/export/export_repository.h"
#include "features/export/file_names.h"
#include "features/export/markdown_chat.h"

#include <stdexcept>

namespace kavri::exports {

namespace {

using nlohmann::json;

// Gathers small pieces into blocks worth a chunk of their own.
class BufferedWriter {
public:
  explicit BufferedWriter(const WriteText& write) : m_write(write) {}

  void put(std::string_view text) {
    m_buffer.append(text);
    if (m_buffer.size() >= block_bytes) {
      flush();
    }
  }

  void flush() {
    if (!m_buffer.empty() && !m_write(m_buffer)) {
      throw std::runtime_error("The reader of the export went away.");
    }
    m_buffer.clear();
  }

private:
  static constexpr std::size_t block_bytes = 64 * 1024;
  const WriteText& m_write;
  std::string m_buffer;
};

std::vector<ChatKey> chats_in_scope(store::Database& database, const ExportScope& scope,
                                    const std::string& user_id) {
  return database.read([&](store::Connection& connection) {
    if (!scope.thread_id) {
      return chat_keys(connection, user_id);
    }
    const auto key = find_chat_key(connection, user_id, *scope.thread_id);
    return key ? std::vector<ChatKey>{*key} : std::vector<ChatKey>{};
  });
}

std::optional<json> read_chat(store::Database& database, const ChatKey& key) {
  return database.read([&](store::Connection& connection) { return chat_document(connection, key.id); });
}

// False when the profile was deleted since the export began.
bool write_profile(store::Database& database, const ExportScope& scope, const std::string& user_id,
                   const char* separator, BufferedWriter& output) {
  const auto profile =
      database.read([&](store::Connection& connection) { return find_profile_key(connection, user_id); });
  if (!profile) {
    return false;
  }
  // A chat's export carries no memories: they belong to the whole profile.
  const json memories = scope.thread_id ? json::array() : database.read([&](store::Connection& connection) {
    return memory_documents(connection, user_id);
  });
  const json head{{"user_id", profile->user_id}, {"created_at", profile->created_at}, {"memories", memories}};
  std::string opening = common::dump_json(head);
  opening.pop_back();
  output.put(separator + opening + ",\"chats\":[");
  bool first = true;
  for (const auto& key : chats_in_scope(database, scope, user_id)) {
    const auto chat = read_chat(database, key);
    if (!chat) {
      continue;
    }
    output.put(first ? "" : ",");
    output.put(common::dump_json(*chat));
    first = false;
  }
  output.put("]}");
  return true;
}

} // namespace

void write_json_export(store::Database& database, const ExportScope& scope, const std::string& exported_at,
                       const WriteText& write) {
  BufferedWriter output(write);
  const json head{{"format", format_identifier}, {"version", format_version}, {"exported_at", exported_at}};
  std::string opening = common::dump_json(head);
  opening.pop_back();
  output.put(opening + ",\"profiles\":[");
  bool first = true;
  for (const auto& user_id : scope.user_ids) {
    if (write_profile(database, scope, user_id, first ? "" : ",", output)) {
      first = false;
    }
  }
  output.put("]}");
  output.flush();
}

void write_markdown_archive(store::Database& database, const ExportScope& scope, const WriteText& write) {
  ZipStream archive(write);
  UniqueNames names;
  const auto now = std::chrono::system_clock::now();
  for (const auto& user_id : scope.user_ids) {
    const std::string folder = scope.user_ids.size() > 1 ? safe_name_part(user_id, "profile") + "/" : "";
    for (const auto& key : chats_in_scope(database, scope, user_id)) {
      const auto chat = read_chat(database, key);
      if (!chat) {
        continue;
      }
      const std::string title = chat->value("title", "");
      const std::string stem = folder + safe_name_part(title.empty() ? key.thread_id : title, "chat");
      archive.add(names.take(stem, "md"), chat_markdown(*chat), now);
    }
  }
  archive.finish();
}

} // namespace kavri::exports
