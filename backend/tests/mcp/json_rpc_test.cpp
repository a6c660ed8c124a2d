#include "mcp/json_rpc.h"

#include <gtest/gtest.h>

namespace kavri::mcp {
namespace {

using json_rpc::MessageKind;

TEST(JsonRpc, SortsMessagesAndRefusesWhatIsNotJsonRpc) {
  struct Case {
    const char* text;
    std::optional<MessageKind> kind;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", MessageKind::request},
      {R"({"jsonrpc":"2.0","id":"a","method":"x","params":{}})", MessageKind::request},
      {R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})", MessageKind::notification},
      {R"({"jsonrpc":"2.0","id":1,"result":{}})", MessageKind::response},
      {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
       MessageKind::error_response},
      {R"({"hello":"world"})", std::nullopt},
      {R"({"jsonrpc":"1.0","id":1,"result":{}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":1})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"result":{},"error":{"code":1}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":{},"method":"x"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":7})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"x","params":"text"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"error":{"message":"no code"}})", std::nullopt},
      {R"([1,2])", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    auto value = json_rpc::parse(test.text);
    ASSERT_TRUE(value);
    auto message = json_rpc::classify(*value);
    ASSERT_EQ(message.has_value(), test.kind.has_value());
    if (message) {
      EXPECT_EQ(message->kind, *test.kind);
    }
  }
}

TEST(JsonRpc, RefusesBrokenTextAndNestingNoMessageNeeds) {
  EXPECT_FALSE(json_rpc::parse("{oops"));
  EXPECT_FALSE(json_rpc::parse(std::string(100000, '[') + std::string(100000, ']')));
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(json_rpc::parse("{\"text\":\"" + std::string(1000, '[') + "\"}"));
}

TEST(JsonRpc, FindsTheIdOfATooBigMessageOnlyAtItsEnds) {
  EXPECT_EQ(json_rpc::find_integer_id("{\"result\":{\"content\":[", "\"}]},\"jsonrpc\":\"2.0\",\"id\":42}"),
            42);
  EXPECT_EQ(json_rpc::find_integer_id("{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{", "xxxx\"}}"), 7);
  EXPECT_EQ(json_rpc::find_integer_id("{\"result\":{\"text\":\"\\\"id\\\": 9,", "xxxx\"}}"), std::nullopt);
}

TEST(JsonRpc, SerialisesOnOneLineWhateverTheTextHolds) {
  auto line = json_rpc::serialise(json_rpc::request(3, "tools/call", {{"text", "two\nlines \xff"}}));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("\"id\":3"), std::string::npos);
}

} // namespace
} // namespace kavri::mcp
