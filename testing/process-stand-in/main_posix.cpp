#include "stand_in.h"

#include <unistd.h>

#include <cerrno>

std::size_t kavri::stand_in::read_some_input(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, size);
    if (count >= 0)
      return static_cast<std::size_t>(count);
    if (errno != EINTR)
      return 0;
  }
}

int main(int argc, char** argv) {
  return kavri::stand_in::run(std::vector<std::string>(argv + 1, argv + argc));
}
