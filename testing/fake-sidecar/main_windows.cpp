// The fake sidecar's entry on Windows (what it does: main_posix.cpp). Its
// arguments come from the C runtime's own parsing of the command line, as a
// real sidecar's would; every text is turned into UTF-8 for the record. It
// needs no watch on its parent: the shell's job object ends it with the shell.
#include "fake_sidecar.h"

#include <kavri/wide_text.h>

#include <windows.h>
#include <string>

int wmain(int argc, wchar_t** argv) {
  kavri::fake_sidecar::Launch launch;
  launch.process_id = ::GetCurrentProcessId();
  for (int index = 0; index < argc; ++index)
    launch.arguments.push_back(kavri::utf8_from_wide(argv[index]));
  wchar_t folder[32768];
  const DWORD length = ::GetCurrentDirectoryW(32768, folder);
  launch.working_directory = kavri::utf8_from_wide(std::wstring_view(folder, length));
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      // The hidden "=C:=C:\folder" entries are not variables.
      if (text.front() == L'=')
        continue;
      const auto separator = text.find(L'=');
      launch.environment[kavri::utf8_from_wide(text.substr(0, separator))] =
          separator == std::wstring_view::npos ? "" : kavri::utf8_from_wide(text.substr(separator + 1));
    }
    ::FreeEnvironmentStringsW(strings);
  }
  if (const auto code = kavri::fake_sidecar::run(launch))
    return *code;
  for (;;)
    ::Sleep(INFINITE);
}
