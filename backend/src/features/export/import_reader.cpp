#include "features/export/import_reader.h"

#include "common/domain_error.h"
#include "common/text.h"
#include "features/export/export_writer.h"

#include <cstdio>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace kavri::exports {

namespace {

using nlohmann::json;

enum class FileKind { unknown, export_file, conversations };

const std::string not_an_export =
    "The file is not a Kavri Vude export (nor a conversations.json): it has no \"format\": \"" +
    std::string(format_identifier) + "\" with a version.";

// Follows the parser's events: which kind of file this is, the key at each
// depth, and the export's format and version, which may come after its first
// chats (then those wait until they are known).
class Reader {
public:
  explicit Reader(ImportTarget& target) : m_target(target) {}

  bool on_event(int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
    case json::parse_event_t::object_start:
    case json::parse_event_t::array_start:
      if (depth >= largest_import_depth) {
        throw common::invalid("The file nests deeper than " + std::to_string(largest_import_depth) +
                              " levels; an export never does.");
      }
      if (depth == 0) {
        m_kind = event == json::parse_event_t::object_start ? FileKind::export_file : FileKind::conversations;
      }
      return true;
    case json::parse_event_t::key:
      if (m_keys.size() <= static_cast<std::size_t>(depth)) {
        m_keys.resize(depth + 1);
      }
      m_keys[depth] = parsed.get<std::string>();
      return true;
    case json::parse_event_t::value:
      return on_value(depth, parsed);
    case json::parse_event_t::object_end:
    case json::parse_event_t::array_end:
      return on_end(depth, parsed);
    }
    return true;
  }

  void finish() {
    if (m_kind == FileKind::export_file) {
      check_header();
      for (const auto& chat : m_waiting_chats) {
        m_target.add_chat(chat);
      }
      for (const auto& memory : m_waiting_memories) {
        m_target.add_memory(memory);
      }
      return;
    }
    if (m_kind != FileKind::conversations) {
      throw common::invalid(not_an_export);
    }
  }

private:
  bool in_profile_list(int depth, const char* list) const {
    return m_kind == FileKind::export_file && depth == 4 && m_keys.size() > 3 && m_keys[1] == "profiles" &&
           m_keys[3] == list;
  }

  bool on_value(int depth, const json& value) {
    if (m_kind == FileKind::export_file && depth == 1 && m_keys.size() > 1) {
      if (m_keys[1] == "format") {
        m_format = value;
      } else if (m_keys[1] == "version") {
        m_version = value;
      }
    }
    if (in_profile_list(depth, "chats") || in_profile_list(depth, "memories") ||
        (m_kind == FileKind::conversations && depth == 1)) {
      throw common::invalid("The file holds a " + std::string(value.type_name()) +
                            " where a chat, memory or conversation (an object) belongs.");
    }
    return true;
  }

  bool on_end(int depth, json& record) {
    if (m_kind == FileKind::conversations && depth == 1) {
      m_target.add_conversation(record);
      return false;
    }
    const bool chat = in_profile_list(depth, "chats");
    const bool memory = in_profile_list(depth, "memories");
    if (!chat && !memory) {
      return true;
    }
    if (!header_known()) {
      (chat ? m_waiting_chats : m_waiting_memories).push_back(std::move(record));
      return false;
    }
    check_header();
    if (chat) {
      m_target.add_chat(record);
    } else {
      m_target.add_memory(record);
    }
    return false;
  }

  bool header_known() const { return !m_format.is_null() && !m_version.is_null(); }

  void check_header() const {
    if (m_format != format_identifier || !m_version.is_number_integer() ||
        m_version.get<std::int64_t>() < 1) {
      throw common::invalid(not_an_export);
    }
    if (m_version.get<std::int64_t>() > format_version) {
      throw common::invalid("The file was made by a newer version of Kavri Vude (export version " +
                            std::to_string(m_version.get<std::int64_t>()) + "; this version reads up to " +
                            std::to_string(format_version) + "). Update Kavri Vude to import it.");
    }
  }

  ImportTarget& m_target;
  FileKind m_kind = FileKind::unknown;
  std::vector<std::string> m_keys;
  json m_format;
  json m_version;
  std::vector<json> m_waiting_chats;
  std::vector<json> m_waiting_memories;
};

const char* const no_file = "The request has no file in its body.";
const char* const not_utf8 = "The file is not valid UTF-8 text, so it is not an export.";

// The length of `text` without a last character its end cuts short.
std::size_t whole_characters_length(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

// Reads the file through once: it must hold more than white space and be
// UTF-8 throughout. Leaves it at its start again.
void check_file_text(std::FILE* file) {
  std::vector<char> piece(std::size_t{1} << 16);
  std::string pending;
  bool any_text = false;
  std::size_t read = 0;
  while ((read = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
    const std::string_view text(piece.data(), read);
    any_text = any_text || text.find_first_not_of(" \t\r\n") != std::string_view::npos;
    pending.append(text);
    const std::size_t whole = whole_characters_length(pending);
    if (!common::is_valid_utf8(std::string_view(pending).substr(0, whole))) {
      throw common::invalid(not_utf8);
    }
    pending.erase(0, whole);
  }
  if (std::ferror(file) != 0) {
    throw std::runtime_error("The imported file could not be read back.");
  }
  if (!any_text) {
    throw common::invalid(no_file);
  }
  if (!pending.empty()) {
    throw common::invalid(not_utf8);
  }
  std::rewind(file);
}

// Reads a file a block at a time for the parser, which would otherwise take
// each byte with a call of its own (and a lock of the file with it).
class FileReadBuffer : public std::streambuf {
public:
  explicit FileReadBuffer(std::FILE* file) : m_file(file), m_block(std::size_t{1} << 16) {}

protected:
  int_type underflow() override {
    const std::size_t read = std::fread(m_block.data(), 1, m_block.size(), m_file);
    if (read == 0) {
      if (std::ferror(m_file) != 0) {
        throw std::runtime_error("The imported file could not be read back.");
      }
      return traits_type::eof();
    }
    setg(m_block.data(), m_block.data(), m_block.data() + read);
    return traits_type::to_int_type(m_block[0]);
  }

private:
  std::FILE* m_file;
  std::vector<char> m_block;
};

// `input` is what json::parse takes before its callback: text's two ends, or a file.
template <typename... Input>
void parse_import(ImportTarget& target, Input&&... input) {
  Reader reader(target);
  try {
    // What stays of the tree is the file's outline: every chat, memory and
    // conversation was handed on and dropped from it.
    [[maybe_unused]] const json outline = json::parse(
        std::forward<Input>(input)...,
        [&reader](int depth, json::parse_event_t event, json& parsed) {
          return reader.on_event(depth, event, parsed);
        },
        true);
  } catch (const json::parse_error& error) {
    throw common::invalid(std::string("The file is not valid JSON, or it was cut short: ") + error.what());
  }
  reader.finish();
}

} // namespace

void read_import(std::string_view text, ImportTarget& target) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    throw common::invalid(no_file);
  }
  if (!common::is_valid_utf8(text)) {
    throw common::invalid(not_utf8);
  }
  parse_import(target, text.begin(), text.end());
}

void read_import(std::FILE* file, ImportTarget& target) {
  check_file_text(file);
  FileReadBuffer buffer(file);
  std::istream stream(&buffer);
  parse_import(target, stream);
}

} // namespace kavri::exports
