/*
 * Tests the POSIX single-instance guard. The first acquire for an identifier becomes Primary and
 * owns a socket in the runtime folder. A later acquire becomes Secondary and sends its working
 * directory and arguments to the Primary. The fixture points XDG_RUNTIME_DIR at a temporary
 * folder, so every socket lives there. hand_over's result tells whether the primary read the
 * launch, so it runs on another thread while this thread polls and accepts.
 */
#include "fixtures/test_support.h"
#include "linux/single_instance_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <fstream>
#include <future>

namespace kavri::testing {
namespace {

class SingleInstanceGuardTest : public ::testing::Test {
protected:
  TemporaryDirectory folder;
  // Declared after folder because members are built in declaration order, so the folder exists
  // before its path is exported for the fixture's lifetime.
  ScopedEnvironmentVariable runtime{"XDG_RUNTIME_DIR", folder.path().string()};
};

bool wait_readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  // Waits up to 20000 milliseconds for the listening socket to become readable. A timeout or error
  // returns false, so a lost hand-over fails the test instead of blocking in accept_hand_over.
  return ::poll(&watched, 1, 20000) == 1;
}

TEST_F(SingleInstanceGuardTest, TheSecondHolderHandsItsLaunchOverToTheFirst) {
  auto first = SingleInstanceGuard::acquire("com.kavrichat.desktop");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first.value().role(), SingleInstanceGuard::Role::Primary);
  EXPECT_EQ(first.value().socket_path().parent_path(), folder.path());

  auto second = SingleInstanceGuard::acquire("com.kavrichat.desktop");
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ(second.value().role(), SingleInstanceGuard::Role::Secondary);

  // The empty argument and the one containing a space check that argument boundaries arrive
  // unchanged.
  const HandOver sent{"/work/somewhere", {"kavri-vude", "--flag", "", "last one"}};
  auto delivery = std::async(std::launch::async, [&] { return second.value().hand_over(sent); });
  ASSERT_TRUE(wait_readable(first.value().listening_descriptor()));
  const auto received = first.value().accept_hand_over();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->working_directory, sent.working_directory);
  EXPECT_EQ(received->arguments, sent.arguments);
  EXPECT_TRUE(delivery.get().ok()) << "the second process learns that the first one read it";
}

TEST_F(SingleInstanceGuardTest, OtherIdentifiersAreIndependentAndALeftoverSocketIsReplaced) {
  auto first = SingleInstanceGuard::acquire("com.kavrichat.desktop");
  auto other = SingleInstanceGuard::acquire("com.example.other");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.value().role(), SingleInstanceGuard::Role::Primary);

  const auto socket = first.value().socket_path();
  { auto released = std::move(first); }
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the first process removes its socket when it ends";

  // A crash leaves the socket file behind; the next first process takes over.
  { std::ofstream leftover(socket); }
  auto next = SingleInstanceGuard::acquire("com.kavrichat.desktop");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value().role(), SingleInstanceGuard::Role::Primary);
}

TEST_F(SingleInstanceGuardTest, WithoutARuntimeFolderAPrivateFolderIsUsed) {
  ScopedEnvironmentVariable unset("XDG_RUNTIME_DIR", std::nullopt);
  const auto folder_path = user_runtime_directory();
  ASSERT_TRUE(folder_path.ok()) << folder_path.error();
  struct stat status {};
  ASSERT_EQ(::stat(folder_path.value().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::getuid());
  // With XDG_RUNTIME_DIR unset, user_runtime_directory must return a folder owned by this user
  // with no group or other permission bits, so mode & 077 is 0.
  EXPECT_EQ(status.st_mode & 077, 0u);
}

} // namespace
} // namespace kavri::testing
