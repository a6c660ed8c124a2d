#pragma once

#include "features/export/zip_stream.h"
#include "store/database.h"

#include <optional>
#include <string>
#include <vector>

namespace kavri::exports {

inline constexpr const char* format_identifier = "kavri-vude-export";
inline constexpr int format_version = 1;

// What one export holds: these profiles, or one chat of the first.
struct ExportScope {
  std::vector<std::string> user_ids;
  std::optional<std::string> thread_id;
};

// The export file of FORMAT.md, written as it is read: the database is taken
// once per chat, and only that chat is held. Throws when the reader goes away.
void write_json_export(store::Database& database, const ExportScope& scope, const std::string& exported_at,
                       const WriteText& write);

// One Markdown file per chat in a zip, in a folder per profile when the scope
// has several.
void write_markdown_archive(store::Database& database, const ExportScope& scope, const WriteText& write);

} // namespace kavri::exports
