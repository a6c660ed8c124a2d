#include "http/router.h"

#include <gtest/gtest.h>

namespace kavri::http {
namespace {

Handler named(const std::string& name) {
  return [name](const Request&) { return json_response({{"route", name}}); };
}

std::string route_name(const Router& router, const std::string& method, const std::string& path) {
  const auto match = router.match(method, path);
  if (match.outcome != Router::MatchOutcome::matched) {
    return "<none>";
  }
  Request request;
  return nlohmann::json::parse((*match.handler)(request).body)["route"];
}

class RouterTest : public ::testing::Test {
protected:
  void SetUp() override {
    router.get("/status", named("status"));
    router.get("/threads/{thread_id}/history", named("history"));
    router.patch("/threads/{thread_id}/title", named("rename"));
    router.get("/{mode}/stream/{run_id}", named("run stream"));
    router.get("/runner/stream/{run_id}", named("runner stream"));
  }
  Router router;
};

TEST_F(RouterTest, PicksRoutesByMethodAndPath) {
  const struct {
    std::string method;
    std::string path;
    std::string expected;
  } cases[] = {
      {"GET", "/status", "status"},
      {"GET", "/status/", "status"},
      {"GET", "/threads/main/history", "history"},
      {"PATCH", "/threads/main/title", "rename"},
      {"GET", "/vude/stream/run-1", "run stream"},
      {"GET", "/compact/stream/run-1", "run stream"},
      // A literal segment beats a parameter in the same place.
      {"GET", "/runner/stream/run-1", "runner stream"},
      {"GET", "/threads//history", "<none>"},
      {"GET", "/threads/main", "<none>"},
      {"GET", "/unknown", "<none>"},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(route_name(router, test_case.method, test_case.path), test_case.expected)
        << test_case.method << " " << test_case.path;
  }
}

TEST_F(RouterTest, DecodesParametersPerSegmentSoEncodedSlashesStayInside) {
  const auto match = router.match("GET", "/threads/a%2Fb%20c%C3%A9/history");
  ASSERT_EQ(match.outcome, Router::MatchOutcome::matched);
  EXPECT_EQ(match.path_parameters.at("thread_id"), "a/b c\xC3\xA9");
}

TEST_F(RouterTest, TellsUnknownPathsFromWrongMethods) {
  EXPECT_EQ(router.match("POST", "/status").outcome, Router::MatchOutcome::method_not_allowed);
  EXPECT_EQ(router.match("GET", "/nothing/here").outcome, Router::MatchOutcome::path_not_found);
  EXPECT_EQ(router.match("GET", "/threads/%zz/history").outcome, Router::MatchOutcome::path_not_found);
  EXPECT_EQ(router.match("GET", "/threads/%2/history").outcome, Router::MatchOutcome::path_not_found);
}

} // namespace
} // namespace kavri::http
