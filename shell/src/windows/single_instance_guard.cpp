#include "windows/single_instance_guard.h"

#include "windows/current_user.h"
#include "windows/windows_error.h"

#include <kavri/wide_text.h>

// The Windows headers below need the types of this one first.
#include <windows.h>

#include <sddl.h>
#include <algorithm>
#include <chrono>
#include <thread>

namespace kavri {

namespace {

constexpr std::size_t hand_over_size_limit = 256 * 1024;
constexpr auto primary_answer_deadline = std::chrono::seconds(10);
// Only this user can open the pipe, and the second process writes at once,
// so a short bounded read on the event-loop thread is acceptable.
constexpr auto hand_over_read_deadline = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// The message: the hand-over's length in four bytes, least significant first,
// then the hand-over itself.
std::string encode(const HandOver& hand_over) {
  const std::string body = encode_hand_over(hand_over);
  std::string message;
  for (int shift = 0; shift < 32; shift += 8)
    message.push_back(static_cast<char>((body.size() >> shift) & 0xff));
  return message + body;
}

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::max<long long>(left, 0));
}

// One overlapped read or write on `file`, waited for until the deadline and
// cancelled after it. Gives the error code (ERROR_SUCCESS when it completed)
// and the bytes moved.
struct Transfer {
  DWORD error{ERROR_SUCCESS};
  DWORD bytes{0};
};

template <typename Operation>
Transfer transfer(HANDLE file, HANDLE event, Clock::time_point deadline, Operation operation) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  ::ResetEvent(event);
  if (!operation(&overlapped) && ::GetLastError() != ERROR_IO_PENDING)
    return Transfer{::GetLastError(), 0};
  if (::WaitForSingleObject(event, milliseconds_until(deadline)) != WAIT_OBJECT_0)
    ::CancelIoEx(file, &overlapped);
  Transfer done;
  if (!::GetOverlappedResult(file, &overlapped, &done.bytes, TRUE))
    done.error = ::GetLastError();
  return done;
}

// Reads `wanted` bytes; ERROR_SUCCESS when all arrived.
DWORD read_exactly(HANDLE pipe, HANDLE event, Clock::time_point deadline, char* buffer, std::size_t wanted) {
  std::size_t received = 0;
  while (received < wanted) {
    const auto step = transfer(pipe, event, deadline, [&](OVERLAPPED* overlapped) {
      return ::ReadFile(pipe, buffer + received, static_cast<DWORD>(wanted - received), nullptr, overlapped);
    });
    if (step.error != ERROR_SUCCESS)
      return step.error;
    if (step.bytes == 0)
      return ERROR_HANDLE_EOF;
    received += step.bytes;
  }
  return ERROR_SUCCESS;
}

std::wstring pipe_path(const std::wstring& key) { return L"\\\\.\\pipe\\" + key; }

Failure no_answer(const Failure& reason) {
  return Failure{"Kavri Vude is already running but did not answer: " + reason.message};
}

} // namespace

struct SingleInstanceGuard::Listener {
  UniqueHandle pipe;
  UniqueHandle connected;
  UniqueHandle reading{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED connecting{};
  bool pending{false};

  ~Listener() {
    // The system writes into `connecting` until the wait is cancelled.
    if (pending && ::CancelIoEx(pipe.get(), &connecting)) {
      DWORD ignored = 0;
      ::GetOverlappedResult(pipe.get(), &connecting, &ignored, TRUE);
    }
  }

  // Waits, without blocking, for the next process to connect; `connected` is
  // signalled when one has.
  Outcome listen() {
    ::ResetEvent(connected.get());
    connecting = OVERLAPPED{};
    connecting.hEvent = connected.get();
    if (::ConnectNamedPipe(pipe.get(), &connecting)) {
      ::SetEvent(connected.get());
      return Success{};
    }
    switch (::GetLastError()) {
    case ERROR_IO_PENDING:
      pending = true;
      return Success{};
    case ERROR_PIPE_CONNECTED:
      ::SetEvent(connected.get());
      return Success{};
    default:
      return last_windows_failure();
    }
  }
};

SingleInstanceGuard::SingleInstanceGuard() = default;
SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&&) noexcept = default;
SingleInstanceGuard& SingleInstanceGuard::operator=(SingleInstanceGuard&&) noexcept = default;
SingleInstanceGuard::~SingleInstanceGuard() = default;

Result<SingleInstanceGuard> SingleInstanceGuard::acquire(const std::string& identifier) {
  auto user = current_user_sid();
  if (!user.ok())
    return user.failure();
  const std::wstring key = wide_from_utf8(identifier) + L"-" + user.value();

  SingleInstanceGuard guard;
  guard.m_pipe_name = pipe_path(key);
  // Local\: the user's own session. The mutex only marks that a first
  // process lives; whoever creates it is that process.
  guard.m_mutex.reset(::CreateMutexW(nullptr, FALSE, (L"Local\\" + key).c_str()));
  if (!guard.m_mutex)
    return last_windows_failure();
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // Kept open, it would keep the mutex alive after the first process ends.
    guard.m_mutex.reset();
    guard.m_role = Role::Secondary;
    return guard;
  }
  guard.m_role = Role::Primary;

  // Only this user may open the pipe.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring only_this_user = L"D:P(A;;GA;;;" + user.value() + L")";
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(only_this_user.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return last_windows_failure();
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  auto listener = std::make_unique<Listener>();
  // The first instance of its name: should anyone else have made the pipe
  // already, creating it fails instead of sharing it.
  listener->pipe.reset(::CreateNamedPipeW(
      guard.m_pipe_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
      &security));
  const DWORD pipe_error = ::GetLastError();
  ::LocalFree(descriptor);
  if (!listener->pipe)
    return windows_failure(pipe_error);
  listener->connected.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!listener->connected || !listener->reading)
    return last_windows_failure();
  if (auto listening = listener->listen(); !listening.ok())
    return listening.failure();
  guard.m_listener = std::move(listener);
  return guard;
}

Outcome SingleInstanceGuard::hand_over(const HandOver& hand_over) const {
  const auto deadline = Clock::now() + primary_answer_deadline;
  UniqueHandle pipe;
  while (true) {
    pipe.reset(::CreateFileW(m_pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe)
      break;
    const DWORD error = ::GetLastError();
    if (Clock::now() >= deadline || (error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND))
      return no_answer(windows_failure(error));
    // Busy: another process is handing over. Not found: the first process
    // may hold the mutex a moment before its pipe exists.
    if (error == ERROR_PIPE_BUSY)
      ::WaitNamedPipeW(m_pipe_name.c_str(), std::min<DWORD>(milliseconds_until(deadline), 1000));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event)
    return last_windows_failure();
  const std::string message = encode(hand_over);
  std::size_t written = 0;
  while (written < message.size()) {
    const auto step = transfer(pipe.get(), event.get(), deadline, [&](OVERLAPPED* overlapped) {
      return ::WriteFile(pipe.get(), message.data() + written, static_cast<DWORD>(message.size() - written),
                         nullptr, overlapped);
    });
    if (step.error != ERROR_SUCCESS)
      return no_answer(windows_failure(step.error));
    written += step.bytes;
  }
  // The first process disconnects once it has read everything; it never writes.
  while (true) {
    char ignored = 0;
    const auto step = transfer(pipe.get(), event.get(), deadline, [&](OVERLAPPED* overlapped) {
      return ::ReadFile(pipe.get(), &ignored, 1, nullptr, overlapped);
    });
    if (step.error == ERROR_BROKEN_PIPE || step.error == ERROR_PIPE_NOT_CONNECTED)
      return Success{};
    if (step.error != ERROR_SUCCESS)
      return no_answer(windows_failure(step.error));
  }
}

HANDLE SingleInstanceGuard::waiting_event() const {
  return m_listener ? m_listener->connected.get() : nullptr;
}

std::optional<HandOver> SingleInstanceGuard::accept_hand_over() {
  if (!m_listener || ::WaitForSingleObject(m_listener->connected.get(), 0) != WAIT_OBJECT_0)
    return std::nullopt;
  auto& listener = *m_listener;
  bool connected = true;
  if (listener.pending) {
    DWORD ignored = 0;
    connected = ::GetOverlappedResult(listener.pipe.get(), &listener.connecting, &ignored, FALSE);
    listener.pending = false;
  }
  std::optional<HandOver> received;
  if (connected) {
    // Whatever arrived counts as a second launch, as on the other systems: at worst it brings the window
    // forward.
    const auto deadline = Clock::now() + hand_over_read_deadline;
    const HANDLE pipe = listener.pipe.get();
    unsigned char header[4]{};
    std::string body;
    if (read_exactly(pipe, listener.reading.get(), deadline, reinterpret_cast<char*>(header),
                     sizeof header) == ERROR_SUCCESS) {
      const std::size_t length =
          header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::size_t>(header[3]) << 24);
      body.resize(std::min(length, hand_over_size_limit));
      if (read_exactly(pipe, listener.reading.get(), deadline, body.data(), body.size()) != ERROR_SUCCESS)
        body.clear();
    }
    received = decode_hand_over(body);
  }
  ::DisconnectNamedPipe(listener.pipe.get());
  // Should the pipe fail to wait again, later launches find no answer and say so.
  (void)listener.listen();
  return received;
}

} // namespace kavri
