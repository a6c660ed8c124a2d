#include "http/event_stream_writer.h"

#include <gtest/gtest.h>

namespace kavri::http {
namespace {

TEST(EventStreamWriterTest, FramesEventsAndKeepAlives) {
  std::string written;
  EventStreamWriter writer(
      [&](std::string_view bytes) {
        written += bytes;
        return true;
      },
      std::chrono::milliseconds(1000));
  EXPECT_TRUE(writer.send({{"type", "token"}, {"payload", {{"text", "a\nb"}}}}));
  EXPECT_TRUE(writer.send_keep_alive());
  EXPECT_EQ(written,
            "data: {\"payload\":{\"text\":\"a\\nb\"},\"type\":\"token\"}\n\n"
            ": keep-alive\n\n");
}

TEST(EventStreamWriterTest, StaysDisconnectedAfterTheFirstFailedWrite) {
  int writes = 0;
  EventStreamWriter writer(
      [&](std::string_view) {
        ++writes;
        return writes < 2;
      },
      std::chrono::milliseconds(1000));
  EXPECT_TRUE(writer.send({{"type", "token"}}));
  EXPECT_FALSE(writer.send_keep_alive());
  EXPECT_FALSE(writer.connected());
  EXPECT_FALSE(writer.send({{"type", "token"}}));
  EXPECT_EQ(writes, 2);
}

TEST(EventStreamWriterTest, ReplacesInvalidUtf8InsteadOfThrowing) {
  std::string written;
  EventStreamWriter writer(
      [&](std::string_view bytes) {
        written += bytes;
        return true;
      },
      std::chrono::milliseconds(1000));
  EXPECT_TRUE(writer.send({{"text", std::string("bad \xFF byte")}}));
  EXPECT_NE(written.find("bad"), std::string::npos);
}

} // namespace
} // namespace kavri::http
