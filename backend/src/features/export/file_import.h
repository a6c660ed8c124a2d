#pragma once

#include "features/export/chat_importer.h"
#include "store/database.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::exports {

// Where an import goes: an existing profile (already checked accessible), or
// a new passwordless one made in the same transaction.
struct ImportDestination {
  std::string user_id;
  bool create_profile = false;
};

// Imports an export file or a conversations.json, all or nothing, in one
// write transaction: a refusal (invalid DomainError, 422), a clash with an
// existing profile (conflict, 409) or a process killed part-way leaves the
// database as it was. `after_chat` hears each chat written.
ImportCounts import_file(store::Database& database, const ImportDestination& destination,
                         std::string_view text,
                         const std::function<void(const ImportCounts&)>& after_chat = {});
// The same for a file read from its start (a request's body written to a
// file as it came): only one record of it is held in memory at a time.
ImportCounts import_file(store::Database& database, const ImportDestination& destination, std::FILE* file);

} // namespace kavri::exports
