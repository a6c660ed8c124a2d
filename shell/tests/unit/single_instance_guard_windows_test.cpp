/*
 * Tests the Windows single-instance guard. The Primary listens on a pipe and its waiting_event
 * signals that a secondary is waiting. Each identifier carries this process's id, so test
 * processes running side by side use separate names. The Primary must accept hand-overs again and
 * again. A secondary that was only created must not hold the name once it is destroyed, and the
 * end of the Primary frees the name.
 */
#include "windows/single_instance_guard.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <future>

namespace kavri::testing {
namespace {

// Names of this test process's own, so that tests running side by side never meet.
std::string identifier(const std::string& name) {
  // For example, name "desktop" in process 4242 gives the prefix followed by desktop-4242.
  return "com.kavrichat." + name + "-" + std::to_string(::GetCurrentProcessId());
}

std::optional<HandOver> receive(SingleInstanceGuard& first) {
  // Waits at most 20000 milliseconds. A timeout or failed wait returns nullopt without calling
  // accept_hand_over, so a lost hand-over fails the assertion instead of hanging.
  if (::WaitForSingleObject(first.waiting_event(), 20000) != WAIT_OBJECT_0)
    return std::nullopt;
  return first.accept_hand_over();
}

TEST(WindowsSingleInstanceGuardTest, TheSecondHolderHandsItsLaunchOverToTheFirst) {
  auto first = SingleInstanceGuard::acquire(identifier("desktop"));
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first.value().role(), SingleInstanceGuard::Role::Primary);
  // Called before any secondary exists, accept_hand_over must return nullopt rather than block.
  EXPECT_FALSE(first.value().accept_hand_over().has_value()) << "nothing waits yet";

  // The second launch hands over twice, as two later launches would: the
  // first process keeps listening after each.
  const std::vector<HandOver> launches{
      {"C:\\work\\somewhere", {"kavri-vude.exe", "--flag", "", "last one"}},
      {"C:\\caf\xc3\xa9", {"kavri-vude.exe", "\xe6\x97\xa5\xe6\x9c\xac", std::string(70000, 'a')}},
  };
  // Each pass creates a fresh secondary, so the same primary serves two connections in turn. The
  // second launch adds non-ASCII text and a 70000-character argument.
  for (const auto& sent : launches) {
    auto second = SingleInstanceGuard::acquire(identifier("desktop"));
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_EQ(second.value().role(), SingleInstanceGuard::Role::Secondary);
    // Runs on another thread because its result depends on the primary reading the hand-over in
    // receive.
    auto delivery = std::async(std::launch::async, [&] { return second.value().hand_over(sent); });
    const auto received = receive(first.value());
    ASSERT_TRUE(received.has_value()) << "no hand-over arrived";
    EXPECT_EQ(received->working_directory, sent.working_directory);
    EXPECT_EQ(received->arguments, sent.arguments);
    const auto delivered = delivery.get();
    EXPECT_TRUE(delivered.ok()) << "the second process learns that the first one read it: "
                                << (delivered.ok() ? "" : delivered.error());
  }
}

TEST(WindowsSingleInstanceGuardTest, OtherIdentifiersAreIndependentAndTheEndOfTheFirstFreesTheName) {
  auto first = SingleInstanceGuard::acquire(identifier("desktop"));
  auto other = SingleInstanceGuard::acquire(identifier("other"));
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_EQ(first.value().role(), SingleInstanceGuard::Role::Primary);
  EXPECT_EQ(other.value().role(), SingleInstanceGuard::Role::Primary);
  // Different identifiers must give different pipe names, which is why both guards can be Primary.
  EXPECT_NE(first.value().pipe_name(), other.value().pipe_name());

  // A secondary that checked while the first lived does not keep the name taken.
  {
    auto second = SingleInstanceGuard::acquire(identifier("desktop"));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value().role(), SingleInstanceGuard::Role::Secondary);
  }
  { auto released = std::move(first); }
  auto next = SingleInstanceGuard::acquire(identifier("desktop"));
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value().role(), SingleInstanceGuard::Role::Primary) << "the next launch becomes the first";

  const HandOver sent{"C:\\", {"kavri-vude.exe"}};
  // A secondary against the replacement primary checks that the new primary really listens and
  // answers.
  auto second = SingleInstanceGuard::acquire(identifier("desktop"));
  ASSERT_TRUE(second.ok());
  auto delivery = std::async(std::launch::async, [&] { return second.value().hand_over(sent); });
  const auto received = receive(next.value());
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->arguments, sent.arguments);
  EXPECT_TRUE(delivery.get().ok());
}

} // namespace
} // namespace kavri::testing
