/*
 * Tests the rules behind the supervisor. Two environment flags are parsed from their raw text,
 * with each test walking a table of values and expected verdicts. 128-bit instance values are
 * written in decimal. The real random source must give different draws. A lock is poisoned only by
 * an exception that leaves while it is held.
 */
#include "fixtures/platform_processes.h"
#include "supervisor/environment_flags.h"
#include "supervisor/instance_token.h"
#include "support/poisonable_lock.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kavri::testing {
namespace {

TEST(EnvironmentFlags, InsecureLocalhostAcceptsOnlyTheFourWordsIgnoringCase) {
  struct Case {
    std::optional<std::string> value;
    bool requested;
  };
  // Accepted words match exactly apart from letter case. Surrounding spaces, an unset or empty
  // value, and invalid bytes all count as not requested.
  const Case cases[]{
      {"1", true},      {"true", true},        {"TRUE", true},     {"Yes", true},
      {"On", true},     {std::nullopt, false}, {"", false},        {" true", false},
      {"true ", false}, {"0", false},          {"enabled", false}, {"\xff\xfe", false},
  };
  for (const auto& test_case : cases)
    EXPECT_EQ(is_insecure_localhost_requested(test_case.value), test_case.requested)
        << test_case.value.value_or("<unset>");
}

TEST(EnvironmentFlags, PackagedLogsNeedExactlyOneOrTrue) {
  struct Case {
    std::optional<std::string> value;
    bool enabled;
  };
  // Narrower than the insecure flag: yes and on are refused. 01 shows that the exact text decides,
  // not the numeric value.
  const Case cases[]{
      {"1", true},   {"true", true}, {"True", true}, {"TRUE", true},        {"yes", false},
      {"on", false}, {" 1", false},  {"01", false},  {std::nullopt, false},
  };
  for (const auto& test_case : cases)
    EXPECT_EQ(are_packaged_logs_enabled(test_case.value), test_case.enabled)
        << test_case.value.value_or("<unset>");
}

TEST(InstanceToken, Writes128BitsInDecimalWithoutLeadingZeros) {
  std::array<std::uint8_t, 16> zero{};
  std::array<std::uint8_t, 16> one{};
  one[15] = 1;
  std::array<std::uint8_t, 16> two_to_the_64{};
  // Bytes are read most significant first. one[15] = 1 gives 1, so byte 7, eight bytes from the
  // end, gives 2^64 = 18446744073709551616.
  two_to_the_64[7] = 1;
  std::array<std::uint8_t, 16> largest{};
  largest.fill(0xff);
  EXPECT_EQ(unsigned_128_to_decimal(zero), "0");
  EXPECT_EQ(unsigned_128_to_decimal(one), "1");
  EXPECT_EQ(unsigned_128_to_decimal(two_to_the_64), "18446744073709551616");
  EXPECT_EQ(unsigned_128_to_decimal(largest), "340282366920938463463374607431768211455");
  // The token joins a prefix, the process id and the decimal value with hyphens: 4242 and 1 give
  // the prefix, then 4242, then 1.
  EXPECT_EQ(make_instance_token(4242, one), "kavri-4242-1");
}

TEST(InstanceToken, SecureRandomBitsDifferEachTime) {
  const auto system = make_real_system_services();
  auto first = system->secure_random_128();
  auto second = system->secure_random_128();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // Two equal 128-bit draws from a working random source are practically impossible, so equality
  // signals a fixed source.
  EXPECT_NE(first.value(), second.value());
}

TEST(PoisonableLock, AnExceptionWhileHoldingTheLockPoisonsIt) {
  PoisonableLock<int> lock;
  {
    auto guard = lock.acquire();
    ASSERT_TRUE(guard);
    **guard = 1;
  }
  EXPECT_FALSE(lock.is_poisoned()) << "leaving normally keeps the lock usable";

  EXPECT_THROW(
      {
        auto guard = lock.acquire();
        **guard = 2;
        throw std::runtime_error("half-way");
      },
      std::runtime_error);
  EXPECT_TRUE(lock.is_poisoned());
  // Once poisoned, acquire returns an empty result instead of handing out the half-written value.
  EXPECT_FALSE(lock.acquire().has_value());
}

TEST(PoisonableLock, AnExceptionAlreadyInFlightDoesNotPoisonALockTakenDuringUnwinding) {
  PoisonableLock<int> lock;
  struct TakesTheLockWhileUnwinding {
    PoisonableLock<int>& lock;
    // This destructor takes the lock and drops it while the exception thrown below is unwinding.
    ~TakesTheLockWhileUnwinding() { (void)lock.acquire(); }
  };
  try {
    TakesTheLockWhileUnwinding cleanup{lock};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  // Only an exception that starts while the lock is held poisons it. An exception already in
  // flight when the lock was taken does not.
  EXPECT_FALSE(lock.is_poisoned());
}

} // namespace
} // namespace kavri::testing
