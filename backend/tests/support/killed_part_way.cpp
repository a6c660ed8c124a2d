#include "support/killed_part_way.h"

#include <map>
#include <stdexcept>

namespace kavri::test_support {
namespace {

std::map<std::string, KillablePart::Work>& parts() {
  static std::map<std::string, KillablePart::Work> defined;
  return defined;
}

} // namespace

KillablePart::KillablePart(std::string name, Work work) : m_name(std::move(name)) {
  if (parts().empty()) {
    killable_parts::prepare_to_run_a_part();
  }
  if (!parts().emplace(m_name, std::move(work)).second) {
    throw std::logic_error("two killable parts are named " + m_name);
  }
}

const KillablePart::Work* killable_parts::find(const std::string& name) {
  const auto found = parts().find(name);
  return found == parts().end() ? nullptr : &found->second;
}

} // namespace kavri::test_support
