#include "service/data_replacement.h"

#include "common/log.h"

#include <exception>

namespace kavri::service {

void DataReplacement::take_part(Participant participant) {
  std::lock_guard lock(m_mutex);
  m_participants.push_back(std::move(participant));
}

void DataReplacement::replace(const std::function<void()>& replace) {
  std::vector<Participant> participants;
  {
    std::lock_guard lock(m_mutex);
    participants = m_participants;
  }
  std::size_t stopped = 0;
  auto resume = [&] {
    for (std::size_t index = 0; index < stopped; ++index) {
      const auto& participant = participants[index];
      try {
        participant.after();
      } catch (const std::exception& error) {
        common::log_error("after replacing the data, " + participant.name + " failed: " + error.what());
      }
    }
  };
  try {
    for (const auto& participant : participants) {
      participant.before();
      ++stopped;
    }
    replace();
  } catch (...) {
    resume();
    throw;
  }
  resume();
}

} // namespace kavri::service
