#pragma once

#include <string_view>

namespace kavri::common {

// One line to standard error. Callers never pass tokens, passwords or prompt
// text; request logging names route patterns, not paths or queries.
void log_line(std::string_view level, std::string_view message);

inline void log_info(std::string_view message) { log_line("info", message); }
inline void log_error(std::string_view message) { log_line("error", message); }

} // namespace kavri::common
