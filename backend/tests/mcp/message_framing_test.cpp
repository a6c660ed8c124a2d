#include "mcp/message_framing.h"

#include <gtest/gtest.h>

namespace kavri::mcp {
namespace {

std::vector<std::string> texts(const std::deque<Incoming>& messages) {
  std::vector<std::string> result;
  for (const auto& message : messages)
    result.push_back(message.kind == Incoming::Kind::oversized ? "<oversized>" : message.text);
  return result;
}

TEST(LineFramer, SplitsLinesWhereverTheChunksBreak) {
  LineFramer framer(1024);
  std::deque<Incoming> out;
  framer.feed("{\"a\":1}\n{\"b\"", out);
  framer.feed(":2}\r\n\n   \n{\"c\":3}", out);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  framer.feed("\n", out);
  EXPECT_EQ(texts(out).back(), "{\"c\":3}");
}

TEST(LineFramer, AnOverlongLineIsReportedWithItsEndsAndTheNextLineIsWhole) {
  LineFramer framer(16);
  std::deque<Incoming> out;
  framer.feed("{\"result\":\"", out);
  for (int index = 0; index < 1000; ++index)
    framer.feed("xxxxxxxxxx", out);
  framer.feed("\",\"id\":7}\n{\"id\":8}\n", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, Incoming::Kind::oversized);
  EXPECT_EQ(out[0].size_bytes, 11u + 10000u + 9u);
  EXPECT_EQ(out[0].text.substr(0, 11), "{\"result\":\"");
  EXPECT_EQ(out[0].tail.substr(out[0].tail.size() - 9), "\",\"id\":7}");
  EXPECT_EQ(out[1].text, "{\"id\":8}");
}

TEST(LineFramer, AnUnendedLastLineIsDropped) {
  LineFramer framer(1024);
  std::deque<Incoming> out;
  framer.feed("{\"id\":1,\"res", out);
  framer.finish();
  EXPECT_TRUE(out.empty());
}

TEST(EventStreamReader, TakesMessageEventsInAnyLineEnding) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one event", {"event: message\ndata: {\"a\":1}\n\n"}, {"{\"a\":1}"}},
      {"no event type", {"data:{\"a\":1}\n\n"}, {"{\"a\":1}"}},
      {"CRLF split across chunks", {"data: {\"a\"", ":1}\r", "\n\r\n"}, {"{\"a\":1}"}},
      {"bare CR", {"data: x\rdata: y\r\r"}, {"x\ny"}},
      {"other event types, comments and priming events skipped",
       {": keep-alive\n\nevent: ping\ndata: {}\n\nid: 1\nretry: 500\ndata: \n\ndata: {\"b\":2}\n\n"},
       {"{\"b\":2}"}},
      {"unfinished event waits", {"data: {\"a\":1}\n"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EventStreamReader reader(1024);
    std::deque<Incoming> out;
    for (const auto& chunk : test.chunks)
      reader.feed(chunk, out);
    EXPECT_EQ(texts(out), test.expected);
  }
}

TEST(EventStreamReader, RemembersWhereAndWhenABrokenStreamResumes) {
  EventStreamReader reader(1024);
  std::deque<Incoming> out;
  EXPECT_EQ(reader.last_event_id(), "");
  EXPECT_EQ(reader.retry_milliseconds(), std::nullopt);
  reader.feed("id: event-1\nretry: 500\ndata: \n\nid: event-2\nretry: soon\ndata: {}\n\n", out);
  EXPECT_EQ(reader.last_event_id(), "event-2");
  EXPECT_EQ(reader.retry_milliseconds(), 500u);
}

TEST(EventStreamReader, AnOversizedEventIsReportedAndTheNextOneIsWhole) {
  EventStreamReader reader(32);
  std::deque<Incoming> out;
  reader.feed("data: {\"result\":\"", out);
  for (int index = 0; index < 1000; ++index)
    reader.feed("zzzzzzzzzz", out);
  reader.feed("\",\"id\":3}\n\ndata: {\"id\":4}\n\n", out);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"<oversized>", "{\"id\":4}"}));
  EXPECT_EQ(out[0].tail.substr(out[0].tail.size() - 9), "\",\"id\":3}");
}

} // namespace
} // namespace kavri::mcp
