#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kavri::service {

// A restore swaps every stored row at once. What a feature keeps about the
// data outside the database (unlocked profiles, work that is writing) must
// neither write into the swapped data nor outlive it, so each such feature
// takes part: `before` stops its work (and may refuse with a DomainError),
// `after` forgets what it knew and lets work start again.
class DataReplacement {
public:
  struct Participant {
    std::string name;
    std::function<void()> before;
    std::function<void()> after;
  };

  void take_part(Participant participant);

  // Runs every `before` in order, then `replace`, then the `after` of every
  // participant whose `before` ran, whether or not `replace` threw. The
  // `after`s run in the order the participants took part, so what forgets
  // (unlocked profiles) comes before what lets work start again (runs).
  void replace(const std::function<void()>& replace);

private:
  std::mutex m_mutex;
  std::vector<Participant> m_participants;
};

} // namespace kavri::service
