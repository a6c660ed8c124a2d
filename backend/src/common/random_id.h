#pragma once

#include <string>

namespace kavri::common {

// Lower-case letters and digits from libsodium's secure random source.
std::string random_alphanumeric(std::size_t length);

// A fresh chat id in the same form the interface generates for new chats:
// "kavri-YYYY-MM-DD-hh-mm-ss-mmm-xxxxxx". The interface treats such ids as
// carrying no title of their own.
std::string generate_thread_id();

} // namespace kavri::common
