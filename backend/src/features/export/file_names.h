#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kavri::exports {

// A name that is safe anywhere a file is saved and in a Content-Disposition
// header: ASCII letters, digits, "-" and "_" only (anything else becomes one
// "-"), at most 60 characters, `fallback` when nothing is left.
std::string safe_name_part(std::string_view text, std::string_view fallback);

// "kavri-<part>-<YYYY-MM-DD>.<extension>" from an ISO 8601 time.
std::string download_file_name(std::string_view part, std::string_view iso_time, std::string_view extension);

// The header value that offers the answer as a download of that name.
std::string attachment_disposition(const std::string& file_name);

// Hands out names that differ from every name handed out before by adding
// "-2", "-3", ... before the extension.
class UniqueNames {
public:
  std::string take(const std::string& stem, const std::string& extension);

private:
  std::set<std::string> m_taken;
};

} // namespace kavri::exports
