#include "support/backend_process.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

using test_support::BackendOptions;
using test_support::BackendProcess;
using test_support::SendToken;

class ServerContractTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    BackendOptions options;
    options.environment["KAVRI_ALLOWED_ORIGINS"] = "http://127.0.0.1:5173";
    backend = new BackendProcess(options);
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  static BackendProcess* backend;
};

BackendProcess* ServerContractTest::backend = nullptr;

TEST_F(ServerContractTest, StatusDescribesTheBackendHonestly) {
  const auto answer = backend->client().get("/status");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_NE(answer.header("content-type").find("application/json"), std::string::npos);
  const auto status = answer.json();
  EXPECT_EQ(status["product_name"], "Kavri Vude");
  EXPECT_TRUE(status["ollama_url"].is_string());
  EXPECT_TRUE(status["embed_model"].is_string());
  EXPECT_TRUE(status["runtime_mode"].is_string());
  for (const char* flag : {"sqlite_encrypted_at_rest", "vector_store_encrypted_at_rest",
                           "run_artifacts_encrypted_at_rest", "run_index_encrypted_at_rest"}) {
    EXPECT_EQ(status["security"][flag], false) << flag;
  }
}

TEST_F(ServerContractTest, RequiresTheInstanceTokenOnEveryRequest) {
  const auto client = backend->client();
  const struct {
    std::string description;
    test_support::HeaderMap headers;
    SendToken send_token;
    int status;
  } cases[] = {
      {"no token", {}, SendToken::no, 401},
      {"wrong token", {{"X-Kavri-Instance-Token", "kavri-wrong"}}, SendToken::no, 401},
      {"token with a trailing byte", {{"X-Kavri-Instance-Token", client.token() + "x"}}, SendToken::no, 401},
      {"empty token", {{"X-Kavri-Instance-Token", ""}}, SendToken::no, 401},
      {"right token", {}, SendToken::yes, 200},
  };
  for (const auto& test_case : cases) {
    const auto answer = client.send("GET", "/status", "", test_case.headers, test_case.send_token);
    EXPECT_EQ(answer.status, test_case.status) << test_case.description;
    if (test_case.status != 200) {
      EXPECT_FALSE(answer.detail().empty()) << test_case.description;
    }
  }
  // Unknown routes do not reveal themselves to a caller without the token.
  EXPECT_EQ(client.send("GET", "/no-such-route", "", {}, SendToken::no).status, 401);
}

TEST_F(ServerContractTest, RefusesForeignHostHeaders) {
  const auto client = backend->client();
  const std::string port = std::to_string(backend->port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"attacker.example:" + port, 403},
      {"127.0.0.1:1", 403},       {"attacker.example", 403},
  };
  for (const auto& test_case : cases) {
    const auto answer = client.send("GET", "/status", "", {{"Host", test_case.host}});
    EXPECT_EQ(answer.status, test_case.status) << test_case.host;
  }
}

TEST_F(ServerContractTest, AnswersCorsPreflightsForAllowedOriginsOnly) {
  const auto client = backend->client();
  for (const std::string origin : {"kavri://localhost", "http://127.0.0.1:5173"}) {
    const auto answer =
        client.send("OPTIONS", "/users", "",
                    {{"Origin", origin},
                     {"Access-Control-Request-Method", "POST"},
                     {"Access-Control-Request-Headers", "content-type,x-kavri-instance-token"}},
                    SendToken::no);
    EXPECT_EQ(answer.status, 204) << origin;
    EXPECT_EQ(answer.header("access-control-allow-origin"), origin);
    EXPECT_NE(answer.header("access-control-allow-headers").find("X-Kavri-Instance-Token"),
              std::string::npos);
  }
  const auto refused = client.send(
      "OPTIONS", "/users", "",
      {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}}, SendToken::no);
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.has_header("access-control-allow-origin"));

  const auto granted = client.send("GET", "/status", "", {{"Origin", "kavri://localhost"}});
  EXPECT_EQ(granted.header("access-control-allow-origin"), "kavri://localhost");
  const auto not_granted = client.send("GET", "/status", "", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(not_granted.status, 200);
  EXPECT_FALSE(not_granted.has_header("access-control-allow-origin"));
}

TEST_F(ServerContractTest, AnswersUnknownRoutesAndBadBodiesWithJsonDetails) {
  const auto client = backend->client();
  const struct {
    std::string method;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"GET", "/no-such-route", "", 404},
      {"DELETE", "/status", "", 405},
      {"POST", "/users", "{not json", 400},
      {"POST", "/users", "[\"array\"]", 422},
  };
  for (const auto& test_case : cases) {
    const auto answer = client.send(test_case.method, test_case.path, test_case.body, {});
    EXPECT_EQ(answer.status, test_case.status) << test_case.method << " " << test_case.path;
    EXPECT_NE(answer.header("content-type").find("application/json"), std::string::npos);
    EXPECT_FALSE(answer.detail().empty()) << answer.body;
  }
}

TEST_F(ServerContractTest, RefusesOversizedBodiesWithTheLimitInTheDetail) {
  const std::string huge(65 * 1024 * 1024, 'x');
  const auto answer = backend->client().send("POST", "/users", huge, {});
  EXPECT_EQ(answer.status, 413);
  EXPECT_NE(answer.detail().find("64 MiB"), std::string::npos) << answer.body;
  EXPECT_EQ(backend->client().get("/status").status, 200);
}

// Large bodies come and go in big blocks; a server that kept them in its
// allocator grew by hundreds of megabytes after a handful of requests.
TEST_F(ServerContractTest, GivesMemoryBackAfterLargeRequests) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine to catch late uses, "
                  "so what the process holds says nothing about the server's own allocator.";
#endif
#ifdef _WIN32
  // Open: under Wine the backend still holds about 180 MB of private memory
  // after these requests, and it is not yet known whether Wine's heap keeps it
  // or ours does; the allocator tuning that mends this is the POSIX one.
  GTEST_SKIP() << "not yet known on Windows: under Wine about 180 MB stays held after large requests";
#endif
  auto client = backend->client();
  client.post("/users", {{"user_id", "ada"}, {"password", nullptr}});
  const std::string body =
      nlohmann::json{{"user_id", "ada"}, {"title", std::string(20 * 1024 * 1024, 't')}}.dump();
  // Each body is read and parsed whole before the title's length bound refuses it.
  for (int request = 0; request < 5; ++request) {
    const auto answer = client.send("PATCH", "/threads/none/title", body, {});
    EXPECT_EQ(answer.status, 422) << answer.body;
  }
  // Starting at ~11 MB, the process held 130-300 MB here while it kept them.
  EXPECT_LT(backend->resident_bytes(), 60u * 1024 * 1024);
}

TEST_F(ServerContractTest, SurvivesPathologicalJsonBodies) {
  const std::size_t depth = 200'000;
  const struct {
    std::string description;
    std::string body;
    int status;
  } cases[] = {
      {"unbalanced nesting", std::string(depth, '['), 400},
      {"balanced deep nesting", std::string(depth, '[') + std::string(depth, ']'), 422},
      {"invalid UTF-8", "{\"user_id\": \"\xFF\xFE\"}", 400},
      {"NUL bytes", std::string("{\"user_id\": \"a\0b\"}", 18), 400},
  };
  for (const auto& test_case : cases) {
    const auto answer = backend->client().send("POST", "/users", test_case.body, {});
    EXPECT_EQ(answer.status, test_case.status) << test_case.description;
    ASSERT_TRUE(backend->running()) << test_case.description;
  }
  EXPECT_EQ(backend->client().get("/status").status, 200);
}

TEST_F(ServerContractTest, NeverLogsTheInstanceToken) {
  backend->client().get("/status");
  EXPECT_EQ(backend->output().find(backend->token()), std::string::npos);
}

} // namespace
} // namespace kavri
