#include "features/runner/bubblewrap_engine.h"

#include "common/text.h"
#include "features/runner/bubblewrap_command.h"
#include "features/runner/server_sandbox.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace kavri::runner {
namespace {

std::optional<std::string> find_in_sandbox_path(const std::string& program) {
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return std::nullopt;
}

std::string read_all(common::PipeHandle pipe) {
  std::string text;
  std::array<char, 4096> buffer{};
  while (true) {
    ssize_t count = ::read(static_cast<int>(pipe), buffer.data(), buffer.size());
    if (count <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

} // namespace

ProcessLimits bubblewrap_process_limits(const SandboxLimits& limits) {
  ProcessLimits process;
  const auto memory = size_in_bytes(limits.memory);
  process.data_bytes = memory;
  process.address_space_bytes = memory * 8;
  process.process_count = static_cast<std::uint64_t>(limits.process_count);
  for (const auto& place : writable_places(limits)) {
    process.file_bytes = std::max(process.file_bytes, place.bytes);
  }
  const auto separator = limits.user.find(':');
  process.user_id = static_cast<unsigned>(std::stoul(limits.user.substr(0, separator)));
  process.group_id = static_cast<unsigned>(std::stoul(limits.user.substr(separator + 1)));
  return process;
}

BubblewrapEngine::BubblewrapEngine(std::string bubblewrap_program, SandboxLimits limits)
    : m_bubblewrap_program(std::move(bubblewrap_program)), m_limits(std::move(limits)) {}

RunnerAvailability BubblewrapEngine::availability() {
  std::lock_guard lock(m_mutex);
  if (m_known_to_work) {
    return {true, "", "bubblewrap"};
  }
  auto program = m_bubblewrap_program.find('/') != std::string::npos
                     ? std::optional(m_bubblewrap_program)
                     : common::find_on_path(m_bubblewrap_program);
  if (!program) {
    return {false, "Bubblewrap (" + m_bubblewrap_program + ") was not found on PATH either.", ""};
  }
  LanguageSandbox nothing{"probe", "", "", "exit 0", {}};
  auto started = m_launcher.start(bubblewrap_arguments(*program, nothing, m_limits, read_host_layout()), {},
                                  bubblewrap_process_limits(m_limits));
  if (auto* message = std::get_if<std::string>(&started)) {
    return {false, "Bubblewrap could not be started: " + *message, ""};
  }
  auto& child = std::get<common::ChildProcess>(started);
  child.close_stdin();
  std::string error = read_all(child.stderr_pipe());
  if (int code = child.wait_for_exit(); code != 0) {
    std::string detail = common::trim(error);
    return {false, "Bubblewrap cannot make its sandbox here: " + detail.substr(0, detail.find('\n')), ""};
  }
  m_bubblewrap_program = *program;
  m_known_to_work = true;
  return {true, "", "bubblewrap"};
}

RunnerAvailability BubblewrapEngine::can_run(const LanguageSandbox& language) {
  auto engine = availability();
  if (!engine.available) {
    return engine;
  }
  for (const auto& program : language.host_programs) {
    if (!find_in_sandbox_path(program)) {
      return {false,
              program + " is not installed on this machine, so " + language.language +
                  " cannot run without Docker.",
              ""};
    }
  }
  return engine;
}

std::variant<common::ChildProcess, std::string> BubblewrapEngine::start(const LanguageSandbox& language) {
  std::string program;
  {
    std::lock_guard lock(m_mutex);
    program = m_bubblewrap_program;
  }
  return m_launcher.start(bubblewrap_arguments(program, language, m_limits, read_host_layout()), {},
                          bubblewrap_process_limits(m_limits));
}

std::variant<common::ChildProcess, std::string> BubblewrapEngine::start_program(
    const service::SandboxedProgram& program) {
  auto engine = availability();
  if (!engine.available) {
    return engine.reason;
  }
  std::string bubblewrap;
  {
    std::lock_guard lock(m_mutex);
    bubblewrap = m_bubblewrap_program;
  }
  return m_launcher.start(server_bubblewrap_arguments(bubblewrap, program, m_limits, read_host_layout()), {},
                          bubblewrap_process_limits(m_limits));
}

} // namespace kavri::runner
