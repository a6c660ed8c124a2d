#include "stand_in.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

std::string utf8(const wchar_t* text) {
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
  converted.resize(converted.size() - 1);
  return converted;
}

} // namespace

// A broken pipe is the writer closing its end: the input's end too.
std::size_t kavri::stand_in::read_some_input(char* buffer, std::size_t size) {
  DWORD count = 0;
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &count, nullptr))
    return 0;
  return count;
}

// The C runtime splits the command line into these by the Windows rules;
// the streams carry bytes, never translated line ends.
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index)
    arguments.push_back(utf8(argv[index]));
  return kavri::stand_in::run(arguments);
}
