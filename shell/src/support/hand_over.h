#pragma once

#include <string>
#include <vector>

namespace kavri {

// What a second launch passes to the running instance: where it was started
// and with which arguments.
struct HandOver {
  std::string working_directory;
  std::vector<std::string> arguments;
};

// The folder and each argument, each ended by a null (none of them can hold one).
std::string encode_hand_over(const HandOver& hand_over);
HandOver decode_hand_over(const std::string& message);

} // namespace kavri
