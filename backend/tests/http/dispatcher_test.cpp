#include "http/dispatcher.h"
#include "http/api_error.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavri::http {
namespace {

class DispatcherTest : public ::testing::Test {
protected:
  DispatcherTest()
      : security("secret-token", "127.0.0.1", 9000, {"kavri://localhost"}), dispatcher(router, security) {
    router.get("/ok", [](const Request&) { return json_response({{"ok", true}}); });
    router.get("/threads/{thread_id}", [](const Request& request) {
      return json_response({{"thread_id", request.path_parameter("thread_id")}});
    });
    router.get("/conflict", [](const Request&) -> Response { throw common::conflict("Already there."); });
    router.get("/crash", [](const Request&) -> Response { throw std::runtime_error("boom"); });
    router.get("/crash-oddly", [](const Request&) -> Response { throw 42; });
    router.post("/echo", [](const Request& request) { return json_response(request.json_object_body()); });
  }

  Request make_request(const std::string& method, const std::string& path) {
    Request request;
    request.method = method;
    request.path = path;
    request.headers = {{"host", "127.0.0.1:9000"}, {"x-kavri-instance-token", "secret-token"}};
    return request;
  }

  static std::string header(const Response& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
      if (key == name)
        return value;
    }
    return {};
  }

  static std::string detail(const Response& response) {
    const auto body = nlohmann::json::parse(response.body, nullptr, false);
    EXPECT_TRUE(body.is_object()) << response.body;
    return body.value("detail", std::string{});
  }

  Router router;
  RequestSecurity security;
  Dispatcher dispatcher;
};

TEST_F(DispatcherTest, EveryFailureIsJsonWithADetail) {
  const struct {
    std::string method;
    std::string path;
    int status;
  } cases[] = {
      {"GET", "/missing", 404}, {"POST", "/ok", 405},         {"GET", "/conflict", 409},
      {"GET", "/crash", 500},   {"GET", "/crash-oddly", 500},
  };
  for (const auto& test_case : cases) {
    const Response response = dispatcher.dispatch(make_request(test_case.method, test_case.path));
    EXPECT_EQ(response.status, test_case.status) << test_case.path;
    EXPECT_EQ(response.content_type, "application/json");
    EXPECT_FALSE(detail(response).empty()) << test_case.path;
  }
  EXPECT_EQ(detail(dispatcher.dispatch(make_request("GET", "/conflict"))), "Already there.");
}

TEST_F(DispatcherTest, MapsEachDomainErrorKindToItsStatusKeepingTheDetail) {
  const struct {
    common::ErrorKind kind;
    int status;
  } cases[] = {
      {common::ErrorKind::invalid, 422},      {common::ErrorKind::not_found, 404},
      {common::ErrorKind::conflict, 409},     {common::ErrorKind::locked, 423},
      {common::ErrorKind::unauthorized, 401}, {common::ErrorKind::unavailable, 503},
  };
  for (const auto& test_case : cases) {
    router.get("/kind/" + std::to_string(static_cast<int>(test_case.kind)),
               [&test_case](const Request&) -> Response {
                 throw common::DomainError(test_case.kind, "Said in the domain's words.");
               });
    const Response response =
        dispatcher.dispatch(make_request("GET", "/kind/" + std::to_string(static_cast<int>(test_case.kind))));
    EXPECT_EQ(response.status, test_case.status);
    EXPECT_EQ(detail(response), "Said in the domain's words.");
  }
}

TEST_F(DispatcherTest, ChecksHostBeforeTokenAndTokenBeforeRouting) {
  auto wrong_host = make_request("GET", "/ok");
  wrong_host.headers["host"] = "attacker.example:9000";
  EXPECT_EQ(dispatcher.dispatch(wrong_host).status, 403);

  auto no_token = make_request("GET", "/missing");
  no_token.headers.erase("x-kavri-instance-token");
  EXPECT_EQ(dispatcher.dispatch(no_token).status, 401);

  auto wrong_token = make_request("GET", "/ok");
  wrong_token.headers["x-kavri-instance-token"] = "secret-tokem";
  EXPECT_EQ(dispatcher.dispatch(wrong_token).status, 401);

  EXPECT_EQ(dispatcher.dispatch(make_request("GET", "/ok")).status, 200);
}

TEST_F(DispatcherTest, AnswersPreflightWithoutTokenForAllowedOriginsOnly) {
  auto preflight = make_request("OPTIONS", "/ok");
  preflight.headers.erase("x-kavri-instance-token");
  preflight.headers["origin"] = "kavri://localhost";
  preflight.headers["access-control-request-method"] = "POST";
  const Response allowed = dispatcher.dispatch(preflight);
  EXPECT_EQ(allowed.status, 204);
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Origin"), "kavri://localhost");
  // A repeated grant makes browsers reject the preflight outright.
  for (const char* name : {"Access-Control-Allow-Origin", "Vary"}) {
    EXPECT_EQ(std::count_if(allowed.headers.begin(), allowed.headers.end(),
                            [&](const auto& entry) { return entry.first == name; }),
              1)
        << name;
  }

  preflight.headers["origin"] = "https://evil.example";
  const Response refused = dispatcher.dispatch(preflight);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(header(refused, "Access-Control-Allow-Origin"), "");
}

TEST_F(DispatcherTest, ErrorsCarryTheCorsGrantSoThePageCanReadThem) {
  auto request = make_request("GET", "/missing");
  request.headers["origin"] = "kavri://localhost";
  request.headers.erase("x-kavri-instance-token");
  const Response response = dispatcher.dispatch(request);
  EXPECT_EQ(response.status, 401);
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "kavri://localhost");
}

TEST_F(DispatcherTest, PassesDecodedPathParameters) {
  const Response response = dispatcher.dispatch(make_request("GET", "/threads/a%2Fb"));
  EXPECT_EQ(nlohmann::json::parse(response.body)["thread_id"], "a/b");
}

TEST_F(DispatcherTest, RejectsBodiesThatAreNotJsonObjects) {
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {"{\"a\":1}", 200}, {"", 200}, {"{", 400}, {"nonsense", 400}, {"[1,2]", 422}, {"\"text\"", 422},
  };
  for (const auto& test_case : cases) {
    auto request = make_request("POST", "/echo");
    request.body = test_case.body;
    EXPECT_EQ(dispatcher.dispatch(request).status, test_case.status) << test_case.body;
  }
}

// While the backend upgrades its database only the holding routes answer;
// the others get a 503 that says why in words, the token check still holds,
// and once the start is done every request reaches the full router.
TEST_F(DispatcherTest, WhileStartingOnlyTheHoldingRoutesAnswer) {
  Router holding;
  holding.get("/status", [](const Request&) { return json_response({{"holding", true}}); });
  router.get("/status", [](const Request&) { return json_response({{"holding", false}}); });
  common::StartupProgress startup;
  Dispatcher starting(router, security, holding, startup);
  startup.report_upgrade(0.4);

  auto status = starting.dispatch(make_request("GET", "/status"));
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(nlohmann::json::parse(status.body)["holding"], true);
  for (const char* path : {"/ok", "/threads/a", "/missing"}) {
    auto refused = starting.dispatch(make_request("GET", path));
    EXPECT_EQ(refused.status, 503) << path;
    EXPECT_EQ(detail(refused), "Kavri is upgrading your chats (40%). Try again when the upgrade is done.")
        << path;
    EXPECT_EQ(header(refused, "Retry-After"), "1") << path;
  }
  auto without_token = make_request("GET", "/status");
  without_token.headers.erase("x-kavri-instance-token");
  EXPECT_EQ(starting.dispatch(without_token).status, 401);

  startup.mark_starting();
  EXPECT_EQ(detail(starting.dispatch(make_request("GET", "/ok"))),
            "Kavri is still starting. Try again in a moment.");
  startup.mark_ready();
  EXPECT_EQ(starting.dispatch(make_request("GET", "/ok")).status, 200);
  EXPECT_EQ(nlohmann::json::parse(starting.dispatch(make_request("GET", "/status")).body)["holding"], false);
  EXPECT_EQ(starting.dispatch(make_request("GET", "/missing")).status, 404);
}

} // namespace
} // namespace kavri::http
