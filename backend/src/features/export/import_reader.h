#pragma once

#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavri::exports {

// Where the records of an imported file go, one at a time.
class ImportTarget {
public:
  virtual ~ImportTarget() = default;
  virtual void add_chat(const nlohmann::json& chat) = 0;
  virtual void add_memory(const nlohmann::json& memory) = 0;
  // One conversation of a conversations.json.
  virtual void add_conversation(const nlohmann::json& conversation) = 0;
};

// Files nest far less than this; deeper input is refused before it is built.
inline constexpr int largest_import_depth = 32;

// Reads an export file (FORMAT.md) or a conversations.json and hands each
// chat, memory or conversation to `target` as soon as it has been read, so
// only one is held besides the text. Throws an invalid DomainError (422) for
// text that is not UTF-8, not JSON, cut short, nested too deep, neither kind
// of file, or made by a newer version; the caller's transaction then undoes
// whatever the target wrote.
void read_import(std::string_view text, ImportTarget& target);
// The same for a file read from its start, held in memory a record at a time.
void read_import(std::FILE* file, ImportTarget& target);

} // namespace kavri::exports
