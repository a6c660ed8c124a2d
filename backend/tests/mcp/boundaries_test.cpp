// What the client decides on its own: which addresses it talks to, what a
// model reads of a result, and how its messages name limits and times.
#include "mcp/loopback_url.h"
#include "mcp/tool_result_text.h"
#include "mcp/transport.h"
#include "mcp/wording.h"

#include <gtest/gtest.h>

namespace kavri::mcp {
namespace {

TEST(LoopbackUrl, AcceptsOnlyHttpOnThisComputer) {
  struct Case {
    const char* url;
    bool accepted;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3001/mcp", true, "127.0.0.1", 3001, "/mcp"},
      {"http://localhost:8080", true, "localhost", 8080, "/"},
      {"http://LOCALHOST/mcp?x=1#part", true, "localhost", 80, "/mcp?x=1"},
      {"http://[::1]:9000/mcp", true, "::1", 9000, "/mcp"},
      {"https://127.0.0.1/mcp", false, "", 0, ""},
      {"http://example.com/mcp", false, "", 0, ""},
      {"http://127.0.0.1.example.com/mcp", false, "", 0, ""},
      {"http://localhost@example.com/mcp", false, "", 0, ""},
      {"http://127.0.0.2/mcp", false, "", 0, ""},
      {"http://127.0.0.1:99999/", false, "", 0, ""},
      {"http://127.0.0.1:12ab/", false, "", 0, ""},
      {"ftp://localhost/", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.url);
    auto parsed = parse_loopback_url(test.url);
    ASSERT_EQ(parsed.ok(), test.accepted);
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error().message.rfind("Only http:// addresses on this computer", 0), 0u);
      continue;
    }
    EXPECT_EQ(parsed.value().host, test.host);
    EXPECT_EQ(parsed.value().port, test.port);
    EXPECT_EQ(parsed.value().path, test.path);
  }
  EXPECT_FALSE(http_transport("http://192.168.1.4:3001/mcp").ok());
}

TEST(ToolResultText, JoinsTextAndMarksEveryOtherBlock) {
  struct Case {
    const char* name;
    nlohmann::json result;
    std::string expected;
  };
  const Case cases[] = {
      {"texts",
       {{"content", {{{"type", "text"}, {"text", "one"}}, {{"type", "text"}, {"text", "two"}}}}},
       "one\ntwo"},
      {"image",
       {{"content", {{{"type", "image"}, {"data", std::string(16384, 'A')}, {"mimeType", "image/png"}}}}},
       "[image, 12 KB]"},
      {"audio", {{"content", {{{"type", "audio"}, {"data", "AAAA"}}}}}, "[audio, 3 bytes]"},
      {"link",
       {{"content", {{{"type", "resource_link"}, {"uri", "file:///a.txt"}, {"name", "a"}}}}},
       "[link: file:///a.txt]"},
      {"embedded text",
       {{"content", {{{"type", "resource"}, {"resource", {{"uri", "x:a"}, {"text", "inside"}}}}}}},
       "inside"},
      {"embedded blob",
       {{"content", {{{"type", "resource"}, {"resource", {{"uri", "x:b"}, {"blob", "AAAA"}}}}}}},
       "[resource x:b, 3 bytes]"},
      {"unknown", {{"content", {{{"type", "hologram"}}}}}, "[hologram]"},
      {"structured only",
       {{"content", nlohmann::json::array()}, {"structuredContent", {{"sum", 5}}}},
       "{\"sum\":5}"},
      {"nothing", nlohmann::json::object(), ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(tool_result_text(test.result), test.expected);
  }
}

TEST(Wording, NamesTimesAndLimitsAsPeopleSayThem) {
  EXPECT_EQ(wording::did_not_answer(std::chrono::seconds(30)), "The tool server did not answer within 30 s.");
  EXPECT_EQ(wording::did_not_answer(std::chrono::minutes(2)), "The tool server did not answer within 2 min.");
  EXPECT_EQ(wording::did_not_answer(std::chrono::milliseconds(250)),
            "The tool server did not answer within 250 ms.");
  EXPECT_EQ(wording::answer_too_large(8 * 1024 * 1024), "The tool server's answer was larger than 8 MiB.");
  // Raw bytes from a server stay one readable line, without broken UTF-8.
  EXPECT_EQ(wording::not_json_rpc("ab\ncd\xc3"),
            "The tool server sent something that is not JSON-RPC: \"ab cd?\".");
  EXPECT_EQ(wording::server_error("tools/call", -32602, "Unknown tool: x"),
            "The tool server refused tools/call: Unknown tool: x.");
}

} // namespace
} // namespace kavri::mcp
