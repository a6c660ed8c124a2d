#include "http/request_head.h"
#include "http/api_error.h"

#include <gtest/gtest.h>

namespace kavri::http {
namespace {

constexpr std::size_t limit = 100;

TEST(RequestHeadTest, ReadsHowTheBodyArrives) {
  const struct {
    std::string description;
    ArrivedHeaders headers;
    BodyFraming::Kind kind;
    std::size_t length;
  } cases[] = {
      {"no framing headers: an empty body", {{"host", "h"}}, BodyFraming::Kind::none, 0},
      {"a zero length", {{"content-length", "0"}}, BodyFraming::Kind::none, 0},
      {"a length up to the limit", {{"content-length", " 100 "}}, BodyFraming::Kind::length, 100},
      {"chunked in any case", {{"transfer-encoding", "Chunked"}}, BodyFraming::Kind::chunked, 0},
      {"identity encoding is no encoding",
       {{"content-encoding", "identity"}, {"content-length", "3"}},
       BodyFraming::Kind::length,
       3},
  };
  for (const auto& test_case : cases) {
    const auto framing = check_request_head(test_case.headers, limit);
    EXPECT_EQ(framing.kind, test_case.kind) << test_case.description;
    EXPECT_EQ(framing.length, test_case.length) << test_case.description;
  }
}

TEST(RequestHeadTest, RefusesHeadsThatCouldBeReadTwoWays) {
  const struct {
    std::string description;
    ArrivedHeaders headers;
    int status;
  } cases[] = {
      {"two Host headers", {{"host", "127.0.0.1:1"}, {"host", "evil"}}, 400},
      {"two tokens", {{"x-kavri-instance-token", "a"}, {"x-kavri-instance-token", "b"}}, 400},
      {"a negative length", {{"content-length", "-1"}}, 400},
      {"a length with a sign", {{"content-length", "+5"}}, 400},
      {"a length that is not a number", {{"content-length", "5x"}}, 400},
      {"a length past any integer", {{"content-length", "99999999999999999999999"}}, 400},
      {"a length past the limit", {{"content-length", "101"}}, 413},
      {"gzip", {{"content-encoding", "gzip"}}, 415},
      {"an encoding after identity", {{"content-encoding", "identity"}, {"content-encoding", "br"}}, 415},
      {"length and chunked", {{"content-length", "1"}, {"transfer-encoding", "chunked"}}, 400},
      {"a coding before chunked", {{"transfer-encoding", "gzip, chunked"}}, 501},
  };
  for (const auto& test_case : cases) {
    try {
      check_request_head(test_case.headers, limit);
      ADD_FAILURE() << test_case.description << " was accepted";
    } catch (const ApiError& error) {
      EXPECT_EQ(error.status(), test_case.status) << test_case.description;
      EXPECT_FALSE(error.detail().empty()) << test_case.description;
    }
  }
}

TEST(RequestHeadTest, BodyCollectorStopsAtTheLimit) {
  BodyCollector collector(5);
  EXPECT_TRUE(collector.append("abc"));
  EXPECT_TRUE(collector.append("de"));
  EXPECT_FALSE(collector.exceeded());
  EXPECT_FALSE(collector.append("f"));
  EXPECT_TRUE(collector.exceeded());
  EXPECT_FALSE(collector.append(""));
  EXPECT_TRUE(collector.take().empty());

  // Room made for a declared length changes neither the limit nor the body.
  for (const std::size_t declared : {std::size_t{3}, std::size_t{5}, std::size_t{1} << 40}) {
    BodyCollector expecting(5);
    expecting.expect(declared);
    EXPECT_TRUE(expecting.append("abc")) << declared;
    EXPECT_TRUE(expecting.append("de")) << declared;
    EXPECT_FALSE(expecting.append("f")) << declared;
    EXPECT_TRUE(expecting.take().empty()) << declared;
  }
  BodyCollector exact(5);
  exact.expect(5);
  EXPECT_TRUE(exact.append("abcde"));
  EXPECT_EQ(exact.take(), "abcde");
}

} // namespace
} // namespace kavri::http
