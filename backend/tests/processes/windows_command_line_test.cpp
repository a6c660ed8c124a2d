#include "common/windows_command_line.h"

#include <gtest/gtest.h>

using kavri::common::windows_command_line;

TEST(WindowsCommandLine, QuotesEachArgumentSoTheRuntimeSplitsItBack) {
  struct Case {
    std::string argument;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nend", "\"line\nend\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      // Backslashes are literal unless a quote follows them.
      {"C:\\folder\\", "C:\\folder\\"},
      {"a\\\\b", "a\\\\b"},
      // Inside quotes, those before the closing quote are doubled.
      {"C:\\my folder\\", "\"C:\\my folder\\\\\""},
      // Before a quote of the argument: doubled, and one more for the quote.
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\\\"", "\"\\\\\\\\\\\"\""},
      {"ünïcode ✓", "\"ünïcode ✓\""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(windows_command_line({"program", test.argument}), "program " + test.written) << test.argument;
  }
}

TEST(WindowsCommandLine, QuotesTheProgramNameWithoutEscapesAndRefusesWhatCannotBeSaid) {
  EXPECT_EQ(windows_command_line({"C:\\Program Files\\tool.exe", "a", "b c"}),
            "\"C:\\Program Files\\tool.exe\" a \"b c\"");
  EXPECT_EQ(windows_command_line({"C:\\tools\\tool.exe"}), "C:\\tools\\tool.exe");
  EXPECT_EQ(windows_command_line({"tool\"name"}), std::nullopt);
  EXPECT_EQ(windows_command_line({}), std::nullopt);
}
