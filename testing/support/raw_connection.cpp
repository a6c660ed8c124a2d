#include "support/raw_connection.h"

#include <cstdlib>
#include <utility>

namespace kavri::test_support {

namespace {

using Clock = std::chrono::steady_clock;

std::size_t declared_length(const std::string& head) {
  std::string lower;
  for (const char character : head) {
    lower += static_cast<char>(character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character);
  }
  const auto found = lower.find("\r\ncontent-length:");
  return found == std::string::npos ? 0 : std::stoul(lower.substr(found + 17));
}

} // namespace

std::string RawConnection::receive_answer(std::chrono::milliseconds limit) {
  const auto latest = Clock::now() + limit;
  bool closed = false;
  while (!closed && Clock::now() < latest) {
    const auto head_end = m_pending.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const std::size_t answer_size = head_end + 4 + declared_length(m_pending.substr(0, head_end + 2));
      if (m_pending.size() >= answer_size) {
        std::string answer = m_pending.substr(0, answer_size);
        m_pending.erase(0, answer_size);
        return answer;
      }
    }
    m_pending += receive_some(latest, closed);
  }
  return std::exchange(m_pending, {});
}

bool RawConnection::closed_by_peer(std::chrono::milliseconds limit) {
  const auto latest = Clock::now() + limit;
  bool closed = false;
  do {
    receive_some(latest, closed);
  } while (!closed && Clock::now() < latest);
  return closed;
}

int answer_status(std::string_view answer) {
  if (answer.size() < 12 || answer.substr(0, 5) != "HTTP/") {
    return 0;
  }
  const auto space = answer.find(' ');
  return space == std::string_view::npos ? 0 : std::atoi(std::string(answer.substr(space + 1, 3)).c_str());
}

} // namespace kavri::test_support
