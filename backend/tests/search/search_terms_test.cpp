#include "features/search/search_terms.h"
#include "common/text.h"
#include "store/database.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

using kavri::search::snippet_around;

namespace {

// The terms as the search makes them: the indexes' reading comes from the
// database's own tokenizer.
class SearchTerms : public ::testing::Test {
protected:
  kavri::search::SearchTerms search_terms_for(std::string_view query) {
    return database->read([&](kavri::store::Connection& connection) {
      return kavri::search::search_terms_for(
          query, kavri::store::read_symbols(connection, kavri::common::trim(query)));
    });
  }

  kavri::test_support::TemporaryDirectory directory;
  std::unique_ptr<kavri::store::Database> database =
      kavri::store::Database::open(directory.path() / "terms.sqlite3");
};

} // namespace

TEST_F(SearchTerms, QuotesEveryPieceAndMatchesOnlyTheLastAsAPrefix) {
  struct Case {
    const char* query;
    const char* expression;
    bool has_words;
  };
  const Case cases[] = {
      {"lighthouse", "\"lighthouse\"*", true},
      {"  light   house ", "\"light\" \"house\"*", true},
      {"say \"hi\"", "\"say\" \"\"\"hi\"\"\"*", true},
      {"NEAR(a b)", "\"NEAR(a\" \"b)\"*", true},
      {"a* OR b", "\"a*\" \"OR\" \"b\"*", true},
      {"x\ty\nz", "\"x\" \"y\" \"z\"*", true},
      {"ünïcode", "\"ünïcode\"*", true},
      {"日本語", "\"日本語\"*", true},
      {"🎉 party", "\"🎉\" \"party\"*", true},
      {"🎉🎉", "\"🎉🎉\"*", false},
      {"()", "\"()\"*", false},
      {"\"", "\"\"\"\"*", false},
      {"   ", "", false},
  };
  for (const Case& test : cases) {
    auto terms = search_terms_for(test.query);
    EXPECT_EQ(terms.match_expression, test.expression) << test.query;
    EXPECT_EQ(terms.has_words, test.has_words) << test.query;
  }
  auto with_nul = search_terms_for(std::string("a\0b", 3));
  EXPECT_EQ(with_nul.match_expression, "\"a\" \"b\"*")
      << "a NUL separates pieces and never reaches the index";
}

TEST_F(SearchTerms, TextWithoutWordsNamesItsSymbolsForTheSymbolIndex) {
  struct Case {
    const char* query;
    const char* symbols;
  };
  const Case cases[] = {
      {"!?", "s21 s3f"},    {"?!?", "s21 s3f"},
      {" ( ) ", "s28 s29"}, {"~`|", "s60 s7c s7e"},
      {"'\"", "s22 s27"},   {"\t\x01", ""},
      {"a!?", ""},          {"😀", "s1f600"},
      {"🎉🎉", "s1f389"},     {"∑∫√∞", "s2211 s221a s221e s222b"},
      {"✓", "s2713"},       {"→ ←", "s2190 s2192"},
      {"a😀", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(search_terms_for(test.query).symbol_expression, test.symbols) << test.query;
  }
  auto terms = search_terms_for("the light house");
  EXPECT_EQ(terms.leading_phrases, "\"the\" \"light\"");
  EXPECT_EQ(terms.last_piece, "house");
}

TEST(SearchSnippets, CutAtCharacterBoundaries) {
  std::string text = "ééééééééé(x)ééééééééé";
  auto snippet = snippet_around(text, text.find("(x)"), 3, 9);
  EXPECT_EQ(snippet, "…éé(x)éé…");
  EXPECT_EQ(snippet_around("short (x)", 6, 3, 96), "short (x)");
  EXPECT_EQ(snippet_around("(x) at the start of a long line", 0, 3, 9), "(x) at…");
}
