#include "features/export/file_names.h"
#include "features/export/markdown_chat.h"

#include <gtest/gtest.h>

namespace kavri::exports {
namespace {

using nlohmann::json;

TEST(ChatMarkdown, KeepsCodeBlocksWholeAndFoldsReasoningAway) {
  const std::string answer = "Here is a README:\n\n````markdown\n```js\nconsole.log(1)\n```\n````\n\nDone.";
  const json chat{{"title", "Fences"},
                  {"thread_id", "main"},
                  {"created_at", "2026-01-01T10:00:00.000Z"},
                  {"vude_model", "fake-model"},
                  {"temperature", 0.4},
                  {"messages",
                   {{{"role", "user"},
                     {"content", "Show me"},
                     {"created_at", "2026-01-01T10:00:00.000Z"},
                     {"attachments", {{{"name", "notes.txt"}}, {{"kind", "image"}}}}},
                    {{"role", "assistant"},
                     {"content", answer},
                     {"thinking", "Maybe ``` then ````` fences."},
                     {"created_at", "2026-01-01T10:00:05.000Z"}},
                    {{"role", "assistant"},
                     {"content", "Cut short:\n```python\nprint("},
                     {"created_at", "2026-01-01T10:00:09.000Z"}}}}};
  const std::string markdown = chat_markdown(chat);
  EXPECT_TRUE(markdown.starts_with("# Fences\n\n- Date: 2026-01-01T10:00:00.000Z\n- Model: fake-model\n"))
      << markdown;
  EXPECT_NE(markdown.find("## User · 2026-01-01T10:00:00.000Z\n\nShow me\n\nAttachments:\n\n- notes.txt\n- "
                          "attachment\n"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("\n\n" + answer + "\n\n"), std::string::npos) << "the answer as it was";
  EXPECT_NE(markdown.find("<details><summary>Reasoning</summary>\n\n``````text\nMaybe ``` then ````` "
                          "fences.\n``````\n\n</details>"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("Cut short:\n```python\nprint(\n```\n\n"), std::string::npos)
      << "an unfinished block is closed before the next message\n"
      << markdown;
}

TEST(ChatMarkdown, ClosesOnlyBlocksLeftOpen) {
  const struct {
    std::string text;
    std::string closed;
  } cases[] = {
      {"plain", "plain"},
      {"```\ncode\n```", "```\ncode\n```"},
      {"```\ncode", "```\ncode\n```"},
      {"````\n```\ninner\n```", "````\n```\ninner\n```\n````"},
      {"~~~\ncode\n```", "~~~\ncode\n```\n~~~"},
      {"```\na\n```\n```\nb\n", "```\na\n```\n```\nb\n```"},
      {"```\na\n``` not a close", "```\na\n``` not a close\n```"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(with_code_blocks_closed(each.text), each.closed) << each.text;
  }
  EXPECT_EQ(fence_for("no ticks"), "```");
  EXPECT_EQ(fence_for("a ```` b"), "`````");
}

TEST(FileNames, AreSafeAndUnique) {
  const struct {
    std::string text;
    std::string part;
  } cases[] = {
      {"Soup recipes", "Soup-recipes"},
      {"../../etc/passwd", "etc-passwd"},
      {"a\"b\\c/d:e", "a-b-c-d-e"},
      {"Café ☕ notes", "Caf-notes"},
      {"///", "chat"},
      {"", "chat"},
      {std::string(100, 'x'), std::string(60, 'x')},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(safe_name_part(each.text, "chat"), each.part) << each.text;
  }
  EXPECT_EQ(download_file_name("ada", "2026-03-07T14:05:09.123Z", "json"), "kavri-ada-2026-03-07.json");
  UniqueNames names;
  EXPECT_EQ(names.take("ada/Soup", "md"), "ada/Soup.md");
  EXPECT_EQ(names.take("ada/Soup", "md"), "ada/Soup-2.md");
  EXPECT_EQ(names.take("ada/Soup", "md"), "ada/Soup-3.md");
  EXPECT_EQ(names.take("bob/Soup", "md"), "bob/Soup.md");
}

} // namespace
} // namespace kavri::exports
