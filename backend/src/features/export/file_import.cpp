#include "features/export/file_import.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "features/export/chatgpt_conversation.h"
#include "features/export/import_reader.h"
#include "store/full_text_indexes.h"
#include "store/profile_repository.h"

namespace kavri::exports {

namespace {

class ImporterTarget : public ImportTarget {
public:
  explicit ImporterTarget(ChatImporter& importer) : m_importer(importer) {}
  void add_chat(const nlohmann::json& chat) override { m_importer.add_chat(chat); }
  void add_memory(const nlohmann::json& memory) override { m_importer.add_memory(memory); }
  void add_conversation(const nlohmann::json& conversation) override {
    for (const auto& chat : chats_from_conversation(conversation)) {
      m_importer.add_chat(chat);
    }
  }

private:
  ChatImporter& m_importer;
};

// Reads the file's records into `read`'s target, all in one write transaction.
ImportCounts import_with(store::Database& database, const ImportDestination& destination,
                         const std::function<void(const ImportCounts&)>& after_chat,
                         const std::function<void(ImportTarget&)>& read) {
  return database.write([&](store::Connection& connection) {
    if (destination.create_profile &&
        !store::profiles::create_profile(
            connection, {destination.user_id, std::nullopt, common::strictly_increasing_now_iso8601_utc()})) {
      throw common::conflict("Profile '" + destination.user_id + "' already exists.");
    }
    ChatImporter importer(connection, destination.user_id);
    importer.after_chat = after_chat;
    ImporterTarget target(importer);
    store::with_row_indexing_deferred(connection, [&] { read(target); });
    return importer.counts();
  });
}

} // namespace

ImportCounts import_file(store::Database& database, const ImportDestination& destination,
                         std::string_view text, const std::function<void(const ImportCounts&)>& after_chat) {
  return import_with(database, destination, after_chat,
                     [&](ImportTarget& target) { read_import(text, target); });
}

ImportCounts import_file(store::Database& database, const ImportDestination& destination, std::FILE* file) {
  return import_with(database, destination, {}, [&](ImportTarget& target) { read_import(file, target); });
}

} // namespace kavri::exports
