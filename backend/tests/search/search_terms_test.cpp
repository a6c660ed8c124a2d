#include "features/search/search_terms.h"

#include <gtest/gtest.h>

using kavri::search::search_terms_for;
using kavri::search::snippet_around;

TEST(SearchTerms, QuotesEveryPieceAndMatchesOnlyTheLastAsAPrefix) {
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

TEST(SearchTerms, TextWithoutWordsNamesItsPunctuationForTheSymbolIndex) {
  struct Case {
    const char* query;
    const char* symbols;
  };
  const Case cases[] = {
      {"!?", "s21 s3f"},  {"?!?", "s21 s3f"}, {" ( ) ", "s28 s29"}, {"~`|", "s60 s7c s7e"},
      {"'\"", "s22 s27"}, {"\t\x01", ""},     {"a!?", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(search_terms_for(test.query).symbol_expression, test.symbols) << test.query;
  }
  auto terms = search_terms_for("the light house");
  EXPECT_EQ(terms.leading_phrases, "\"the\" \"light\"");
  EXPECT_EQ(terms.last_piece, "house");
}

TEST(SearchTerms, SnippetsCutAtCharacterBoundaries) {
  std::string text = "ééééééééé(x)ééééééééé";
  auto snippet = snippet_around(text, text.find("(x)"), 3, 9);
  EXPECT_EQ(snippet, "…éé(x)éé…");
  EXPECT_EQ(snippet_around("short (x)", 6, 3, 96), "short (x)");
  EXPECT_EQ(snippet_around("(x) at the start of a long line", 0, 3, 9), "(x) at…");
}
