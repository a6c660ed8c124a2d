#pragma once

#include "common/child_process.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kavri::service {

// A folder of the person's that a sandboxed program may see, at its own path.
struct GrantedFolder {
  std::string path;
  bool writable = false;
};

// A long-running program (a tool server) to start inside the sandbox. It sees
// the system's folders read-only, its own installed files read-only, the
// granted folders, and nothing else of the machine; no network unless allowed.
struct SandboxedProgram {
  std::vector<std::string> argv; // argv[0] an absolute path
  std::vector<std::pair<std::string, std::string>> environment;
  bool network_allowed = false;
  std::vector<GrantedFolder> folders;
  std::vector<std::string> installed_folders; // read-only
};

using SandboxedStart = std::variant<common::ChildProcess, std::string>;

// The seam between the runner, which owns the sandbox engine, and the
// features that need a program contained by it. Until an engine is set,
// every start answers why nothing can run.
class SandboxedPrograms {
public:
  using Starter = std::function<SandboxedStart(const SandboxedProgram&)>;

  void set_starter(Starter starter) {
    std::lock_guard lock(m_mutex);
    m_starter = std::move(starter);
  }

  SandboxedStart start(const SandboxedProgram& program) const {
    Starter starter;
    {
      std::lock_guard lock(m_mutex);
      starter = m_starter;
    }
    if (!starter) {
      return std::string("No sandbox is available to run it in.");
    }
    return starter(program);
  }

private:
  mutable std::mutex m_mutex;
  Starter m_starter;
};

} // namespace kavri::service
