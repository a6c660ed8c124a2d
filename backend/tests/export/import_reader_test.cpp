#include "features/export/import_reader.h"
#include "common/domain_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kavri::exports {
namespace {

using nlohmann::json;

class RecordedRecords : public ImportTarget {
public:
  void add_chat(const json& chat) override { titles.push_back(chat.value("title", "")); }
  void add_memory(const json&) override {}
  void add_conversation(const json&) override {}
  std::vector<std::string> titles;
};

// What reading `text` gives: the chat titles, or the refusal's message.
std::string read_through(const std::string& text, bool from_file) {
  RecordedRecords target;
  try {
    if (from_file) {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
      std::fwrite(text.data(), 1, text.size(), file.get());
      std::rewind(file.get());
      read_import(file.get(), target);
    } else {
      read_import(text, target);
    }
  } catch (const common::DomainError& error) {
    return error.what();
  }
  std::string titles;
  for (const auto& title : target.titles) {
    titles += "[" + title + "]";
  }
  return titles;
}

std::string export_with_title(const std::string& title) {
  return R"({"format":"kavri-vude-export","version":1,"profiles":[{"chats":[{"title":")" + title +
         R"("},{"title":"second"}]}]})";
}

// A file is read a block of 64 KiB at a time; a character cut by a block's
// end is whole once the next arrives, and the file reads as the same text
// read at once.
TEST(ImportReader, AFileReadsAsItsTextDoesWhereverItsBlocksEnd) {
  const std::string prefix = R"({"format":"kavri-vude-export","version":1,"profiles":[{"chats":[{"title":")";
  std::vector<std::string> cases;
  // "é" (2 bytes), "€" (3) and "😀" (4) across the first block's end at every cut.
  for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    for (std::size_t before_end = 1; before_end < character.size(); ++before_end) {
      const std::size_t padding = 65536 - prefix.size() - before_end;
      cases.push_back(export_with_title(std::string(padding, 'a') + character));
    }
  }
  cases.push_back(export_with_title("caf\xC3\xA9"));
  cases.push_back(export_with_title(std::string(65535 - prefix.size(), 'a') + "\xC3")); // cut, then '"'
  cases.push_back(export_with_title("bad \xFF byte"));
  cases.push_back(std::string(70000, ' ') + "\xE2\x82"); // ends in half a character
  cases.push_back(std::string(70000, ' '));
  cases.push_back("");
  cases.push_back(export_with_title("cut short").substr(0, 80));
  for (const auto& text : cases) {
    const std::string at_once = read_through(text, false);
    EXPECT_EQ(read_through(text, true), at_once) << text.substr(text.size() > 60 ? text.size() - 60 : 0);
  }
  EXPECT_EQ(read_through(cases[0], true).substr(0, 1), "[") << "a whole character refused";
  EXPECT_EQ(read_through(export_with_title("bad \xFF byte"), true),
            "The file is not valid UTF-8 text, so it is not an export.");
}

} // namespace
} // namespace kavri::exports
