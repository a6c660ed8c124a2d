#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavri::test_support {

// A piece of work a test cuts off part-way, as a killed backend or a power
// cut would, with whatever it had open left open. The work runs in another
// process, so everything it needs comes as text arguments: on POSIX that
// process is a fork of the test, on Windows (which cannot fork) a fresh start
// of the test program that runs only this work. Define each part once, at
// namespace scope, so that the fresh start knows it by its name too.
class KillablePart {
public:
  using StopHere = std::function<void()>;
  using Work = std::function<void(const std::vector<std::string>& arguments, const StopHere& stop_here)>;

  // The name must be unique within the test program.
  KillablePart(std::string name, Work work);
  KillablePart(const KillablePart&) = delete;
  KillablePart& operator=(const KillablePart&) = delete;

  // Runs the work with `arguments` in another process, which calls
  // `stop_here()` at the point where it should be cut off; this process then
  // kills it at once. True when the work reached that point (false when it
  // finished or failed first).
  bool killed_part_way(const std::vector<std::string>& arguments) const;

private:
  std::string m_name;
};

namespace killable_parts {

// The work defined under `name`, or nullptr.
const KillablePart::Work* find(const std::string& name);

// Called by the first part defined: lets a fresh start of the test program
// run a part instead of its tests (on Windows; nothing to do on POSIX).
void prepare_to_run_a_part();

} // namespace killable_parts

} // namespace kavri::test_support
