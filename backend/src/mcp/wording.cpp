#include "mcp/wording.h"

#include <algorithm>
#include <cstdio>

namespace kavri::mcp::wording {
namespace {

// What the server sent, cut short (never inside a UTF-8 sequence) and with
// control characters shown as spaces, so it can stand inside one line of the
// timeline. Raw bytes that may not be UTF-8 at all keep only their ASCII.
std::string excerpt(std::string_view text, std::size_t shown, bool ascii_only) {
  std::size_t end = std::min(text.size(), shown);
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  std::string result;
  for (char character : text.substr(0, end)) {
    auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F)
      result.push_back(' ');
    else if (byte >= 0x80 && ascii_only)
      result.push_back('?');
    else
      result.push_back(character);
  }
  if (end < text.size())
    result += "…";
  return result;
}

} // namespace

std::string duration(std::chrono::milliseconds duration) {
  auto milliseconds = duration.count();
  if (milliseconds < 1000 || milliseconds % 1000 != 0)
    return milliseconds < 1000 ? std::to_string(milliseconds) + " ms"
                               : std::to_string((milliseconds + 500) / 1000) + " s";
  auto seconds = milliseconds / 1000;
  if (seconds >= 120 && seconds % 60 == 0)
    return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

std::string size(std::uint64_t bytes) {
  if (bytes < 1024)
    return std::to_string(bytes) + " bytes";
  if (bytes < 1024 * 1024)
    return std::to_string((bytes + 512) / 1024) + " KB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

std::string limit(std::uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0)
    return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string did_not_answer(std::chrono::milliseconds timeout) {
  return "The tool server did not answer within " + duration(timeout) + ".";
}

std::string did_not_read(std::chrono::milliseconds timeout) {
  return "The tool server did not read what it was sent within " + duration(timeout) + ".";
}

std::string answer_too_large(std::uint64_t limit_bytes) {
  return "The tool server's answer was larger than " + limit(limit_bytes) + ".";
}

std::string not_json_rpc(std::string_view what_came) {
  return "The tool server sent something that is not JSON-RPC: \"" + excerpt(what_came, 60, true) + "\".";
}

std::string server_error(std::string_view method, int code, std::string_view message) {
  std::string text = "The tool server refused " + std::string(method);
  text += message.empty() ? " (error " + std::to_string(code) + ")." : ": " + excerpt(message, 300, false);
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
    text += ".";
  return text;
}

} // namespace kavri::mcp::wording
