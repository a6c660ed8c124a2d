// A stand-in shell for the launcher's tests: starts PROGRAM with the Windows
// launcher, passing RECORD_FOLDER on as KAVRI_FAKE_SIDECAR_RECORD_DIR, and
// waits until it is killed, so that a test can kill a shell whose child runs.
//   sidecar-starter PROGRAM RECORD_FOLDER
#include "windows/windows_process_launcher.h"

#include <kavri/wide_text.h>

#include <windows.h>
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: sidecar-starter PROGRAM RECORD_FOLDER\n", stderr);
    return 2;
  }
  kavri::WindowsProcessLauncher launcher;
  kavri::LaunchCommand command;
  command.program = argv[1];
  command.working_directory = argv[2];
  command.environment = {{"KAVRI_FAKE_SIDECAR_RECORD_DIR", kavri::utf8_from_wide(argv[2])},
                         {"KAVRI_FAKE_SIDECAR_MODE", "stay"}};
  auto started = launcher.start(command);
  if (!started.ok()) {
    std::fprintf(stderr, "sidecar-starter: %s\n", started.error().c_str());
    return 1;
  }
  for (;;)
    ::Sleep(INFINITE);
}
