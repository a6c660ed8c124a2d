#include "support/hand_over.h"

namespace kavri {

std::string encode_hand_over(const HandOver& hand_over) {
  std::string message = hand_over.working_directory;
  message.push_back('\0');
  for (const auto& argument : hand_over.arguments) {
    message += argument;
    message.push_back('\0');
  }
  return message;
}

HandOver decode_hand_over(const std::string& message) {
  HandOver hand_over;
  std::size_t position = 0;
  bool first = true;
  while (position < message.size()) {
    const auto end = message.find('\0', position);
    const auto part = message.substr(position, end == std::string::npos ? std::string::npos : end - position);
    if (first)
      hand_over.working_directory = part;
    else
      hand_over.arguments.push_back(part);
    first = false;
    if (end == std::string::npos)
      break;
    position = end + 1;
  }
  return hand_over;
}

} // namespace kavri
