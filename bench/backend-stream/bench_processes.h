#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// A program started for the benchmark, killed when this goes away.
class Program {
public:
  Program(const std::string& path, const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& environment);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The first line the program wrote to standard output.
  std::string first_output_line();

private:
  pid_t m_process = -1;
  int m_output = -1;
};

int free_port();
std::filesystem::path fresh_directory();

} // namespace bench
