#include "stand_in.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace kavri::stand_in {
namespace {

void print_in_hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string line;
  for (unsigned char byte : text) {
    line += digits[byte >> 4];
    line += digits[byte & 0x0f];
  }
  std::cout << line << '\n';
}

void flood(std::size_t bytes) {
  const std::string chunk(4096, 'x');
  for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
    std::size_t size = std::min(chunk.size(), bytes - sent);
    std::fwrite(chunk.data(), 1, size, stdout);
    std::fwrite(chunk.data(), 1, size, stderr);
  }
}

} // namespace

int run(const std::vector<std::string>& arguments) {
  const std::string mode = arguments.empty() ? "" : arguments[0];
  if (mode == "arguments") {
    for (std::size_t index = 1; index < arguments.size(); ++index)
      print_in_hex(arguments[index]);
    return 0;
  }
  if (mode == "echo") {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = read_some_input(buffer, sizeof buffer)) > 0) {
      std::fwrite(buffer, 1, count, stdout);
      std::fflush(stdout);
    }
    std::fputs("done", stderr);
    return 0;
  }
  if (mode == "exit" && arguments.size() == 2) {
    std::fputs("out", stdout);
    std::fputs("err", stderr);
    return std::stoi(arguments[1]);
  }
  if (mode == "hang") {
    std::puts("started");
    std::fflush(stdout);
    while (true)
      std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (mode == "flood" && arguments.size() == 2) {
    flood(std::stoul(arguments[1]));
    return 0;
  }
  std::fputs("process-stand-in: unknown mode\n", stderr);
  return 2;
}

} // namespace kavri::stand_in
