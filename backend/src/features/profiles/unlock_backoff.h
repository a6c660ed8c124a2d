#pragma once

#include <chrono>
#include <string>

namespace kavri::features {

// Wrong passwords in a row that are checked without any wait.
constexpr int free_unlock_attempts = 5;
// The longest wait between two checked attempts.
constexpr std::chrono::seconds longest_unlock_wait{15 * 60};

// How long a profile waits before its next attempt is checked, after
// `failures` wrong passwords in a row: nothing for the first five, then
// 30 seconds, doubling with each further failure up to 15 minutes. Argon2id
// already makes each check slow; the wait keeps many checks from adding up.
std::chrono::seconds unlock_wait_after(int failures);

// "30 seconds", "1 minute", "15 minutes": a wait as the person reads it,
// rounded up to whole minutes from one minute on.
std::string wait_in_words(std::chrono::seconds wait);

} // namespace kavri::features
