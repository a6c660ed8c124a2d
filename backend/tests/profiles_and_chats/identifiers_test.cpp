#include "features/profiles/password_hash.h"
#include "http/api_error.h"
#include "service/chat_title.h"
#include "service/profile_id.h"
#include "service/thread_id.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace kavri::features {
namespace {

using service::copy_title;
using service::is_generated_thread_id;
using service::title_base;
using service::validate_chat_title;
using service::validate_profile_id;
using service::validate_thread_id;

TEST(ProfileIdTest, TrimsAndRefusesEmptyOverlongOrControlCharacters) {
  EXPECT_EQ(validate_profile_id("  ada \t"), "ada");
  EXPECT_EQ(validate_profile_id("Zoë Ω"), "Zoë Ω");
  EXPECT_EQ(validate_profile_id(std::string(64, 'x')), std::string(64, 'x'));
  // 64 two-byte characters are within the limit: it counts characters, not bytes.
  std::string accented;
  for (int index = 0; index < 64; ++index)
    accented += "é";
  EXPECT_EQ(validate_profile_id(accented), accented);

  for (const std::string& bad :
       {std::string(""), std::string("   "), std::string(65, 'x'), std::string("a\nb"), std::string("a\x01z"),
        std::string("tab\tinside"), std::string("del\x7F"), std::string("c1\xC2\x85"),
        std::string("bad\xFFutf8")}) {
    try {
      validate_profile_id(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const common::DomainError& error) {
      EXPECT_EQ(http::status_for(error.kind()), 422);
      EXPECT_NE(error.detail().find("user_id"), std::string::npos);
    }
  }
}

TEST(ProfileIdTest, RefusesCharactersThatHideOrDisguiseAName) {
  // Names people write stay valid: accents, scripts written right to left, emoji with presentation
  // selectors, emoji sequences joined by U+200D, and the joiners that Persian and Indic spelling needs.
  for (const std::string& good : {
           std::string("José"), std::string("\u05D3\u05E0\u05D4"), std::string("ada \u2764\uFE0F"),
           std::string("\uFFFD"),
           std::string("\U0001F469\u200D\U0001F4BB Lina"),                  // woman technologist
           std::string("\U0001F3F3\uFE0F\u200D\U0001F308"),                 // rainbow flag
           std::string("\u2764\uFE0F\u200D\U0001F525"),                     // heart on fire
           std::string("\U0001F469\U0001F3FD\u200D\U0001F680"),             // with a skin tone
           std::string("\U0001F468\u200D\U0001F469\u200D\U0001F467"),       // family
           std::string("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), // Persian
           std::string("\u0915\u094D\u200D\u0937"),                         // Devanagari
       }) {
    EXPECT_EQ(validate_profile_id(good), good);
  }
  const struct {
    std::string text;
    std::string named;
  } cases[] = {
      {"admin\u202Eolleh", "U+202E"},
      {"\u2066ada\u2069", "U+2066"},
      {"a\u200Bda", "U+200B"},
      {"\uFEFFada", "U+FEFF"},
      {"ad\u00ADa", "U+00AD"},
      {"ada\u200D", "U+200D"},
      {"\u3164", "U+3164"},
      {"ada\uFDD0", "U+FDD0"},
      {"ada\uFFFF", "U+FFFF"},
      {"ada\U0001FFFE", "U+1FFFE"},
      {"ada\U000E0041", "U+E0041"},
      {"a\u061Cda", "U+061C"},
      // A joiner that joins nothing drawn hides inside a name.
      {"a\u200Dda", "U+200D"},
      {"a\u200Cda", "U+200C"},
      {"\u200D\U0001F4BB", "U+200D"},
      {"\U0001F469\u200Dada", "U+200D"},
      {"ada\u200D\U0001F4BB", "U+200D"},
      {"\U0001F469\u200C\U0001F4BB", "U+200C"},
      {"\u0645\u200C", "U+200C"},
  };
  for (const auto& test_case : cases) {
    try {
      validate_profile_id(test_case.text);
      ADD_FAILURE() << "accepted " << test_case.named;
    } catch (const common::DomainError& error) {
      EXPECT_EQ(http::status_for(error.kind()), 422);
      EXPECT_NE(error.detail().find("'user_id'"), std::string::npos) << error.detail();
      EXPECT_NE(error.detail().find("(it holds " + test_case.named + ")"), std::string::npos)
          << error.detail();
    }
  }
}

TEST(ThreadIdTest, KeepsIdsExactAndRefusesBrokenOnes) {
  EXPECT_EQ(validate_thread_id(" a b/c "), " a b/c ");
  for (const std::string& bad :
       {std::string(""), std::string(" "), std::string(201, 'x'), std::string("a\rb")}) {
    EXPECT_THROW(validate_thread_id(bad), common::DomainError) << bad;
  }
}

TEST(ThreadIdTest, BuildsTitlesForCopies) {
  const struct {
    std::string title;
    std::string thread_id;
    std::string expected;
  } cases[] = {
      {"  Trip plans ", "kavri-2026-03-07-14-05-09-123-a1b2c3", "Trip plans"},
      {"", "kavri-2026-03-07-14-05-09-123-a1b2c3", "New chat"},
      {"kavri-2026-03-07-14-05-09-a1b2c3", "notes", "notes"},
      {"", "MAIN", "Main"},
      {"", "ideas", "ideas"},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(title_base(test_case.title, test_case.thread_id), test_case.expected) << test_case.thread_id;
  }
}

TEST(ThreadIdTest, RecognisesGeneratedIdsInOnePass) {
  const struct {
    std::string text;
    bool generated;
  } cases[] = {
      {"kavri-2026-03-07-14-05-09-123-a1b2c3", true},
      {"KAVRI-2026-03-07-14-05-09-123-A1B2C3", true},
      {"  kavri-2026-03-07-14-05-09-a1b2c3 \t", true},
      {"kavri-2026-03-07-14-05-09-123", true}, // digits alone are a suffix too
      {"kavri-2026-03-07-14-05-09-1-2", true},
      {"kavri-2026-03-07-a1b2c3", false},
      {"kavri-2026-03-07-14-05-09-", false},
      {"kavri-2026-03-07-14-05-09-123-", false},
      {"kavri-2026-03-07-14-05-09--a1", false},
      {"kavri-2026-03-07-14-05-09-12a-b3", false},
      {"kavri-2026-03-07-14-05-09-1-2-3", false},
      {"kavri-2026-03-07-14-05-9-123-a1", false},
      {"kavri-26-03-07-14-05-09-123-a1", false},
      {"kavri-2026-03-07-14-05-09-123-a_b", false},
      {"kavri-2026-03-07-14-05-09-123-a1 b", false},
      {"xkavri-2026-03-07-14-05-09-123-a1", false},
      {"kavri-2026-03-07-14-05-09-123-\xC3\xA9", false},
      {"", false},
      {"kavri", false},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(is_generated_thread_id(test_case.text), test_case.generated) << test_case.text;
  }
  // Titles reach this check at any length; a recursive match once overflowed the stack here.
  const std::string stem = "kavri-2026-03-07-14-05-09-";
  EXPECT_TRUE(is_generated_thread_id(stem + std::string(1 << 20, 'a')));
  EXPECT_FALSE(is_generated_thread_id(stem + std::string(1 << 20, '1') + "-"));
}

TEST(ChatTitleTest, BoundsTitlesAndFitsCopies) {
  EXPECT_EQ(validate_chat_title("  Trip  ", "title"), "Trip");
  EXPECT_EQ(validate_chat_title("", "title"), "");
  std::string longest;
  for (int index = 0; index < 1000; ++index)
    longest += "é"; // counted in characters, not bytes
  EXPECT_EQ(validate_chat_title(longest, "title"), longest);
  try {
    validate_chat_title(longest + "x", "thread_title");
    ADD_FAILURE() << "accepted 1001 characters";
  } catch (const common::DomainError& error) {
    EXPECT_EQ(http::status_for(error.kind()), 422);
    EXPECT_EQ(error.detail(), "Field 'thread_title' must be at most 1000 characters long.");
  }

  EXPECT_EQ(copy_title("Plans", "main", " (copy)"), "Plans (copy)");
  EXPECT_EQ(copy_title("", "MAIN", " (branch)"), "Main (branch)");
  const std::string copied = copy_title(longest, "main", " (branch)");
  EXPECT_EQ(copied, longest.substr(0, 991 * 2) + " (branch)") << "cut at a character boundary";
  EXPECT_EQ(copy_title(std::string(1 << 20, 'w'), "x", " (copy)").size(), 1000u);
}

TEST(PasswordHashTest, StoresArgon2idAndVerifiesOnlyTheSamePassword) {
  ASSERT_GE(sodium_init(), 0);
  const std::string hash = hash_password("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(password_matches(hash, "correct horse"));
  EXPECT_FALSE(password_matches(hash, "correct horse "));
  EXPECT_FALSE(password_matches(hash, ""));
  EXPECT_NE(hash_password("correct horse"), hash) << "salted";
}

} // namespace
} // namespace kavri::features
