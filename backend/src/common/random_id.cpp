/*
 * Makes random ids: lower-case letters and digits drawn with libsodium's unbiased
 * randombytes_uniform, and chat ids built from the current UTC time stamp plus six such
 * characters.
 */
#include "common/random_id.h"

#include "common/clock.h"

#include <sodium.h>

namespace kavri::common {

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  text.reserve(length);
  for (std::size_t index = 0; index < length; ++index) {
    // The terminating null is left out, giving 36 choices.
    text.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  }
  return text;
}

std::string generate_thread_id() {
  // 2026-03-07T14:05:09.123Z -> 2026-03-07-14-05-09-123
  std::string stamp = now_iso8601_utc();
  // Drops the trailing 'Z'.
  stamp.pop_back();
  for (char& character : stamp) {
    if (character == 'T' || character == ':' || character == '.') {
      character = '-';
    }
  }
  return "kavri-" + stamp + "-" + random_alphanumeric(6);
}

} // namespace kavri::common
