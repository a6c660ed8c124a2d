#include "windows/environment_block.h"

#include <windows.h>
#include <algorithm>

namespace kavri {

namespace {

// The name of an entry; a leading '=' belongs to the name ("=C:=C:\folder").
std::wstring_view entry_name(std::wstring_view entry) {
  const auto separator = entry.find(L'=', 1);
  return entry.substr(0, separator);
}

int compare_names(std::wstring_view left, std::wstring_view right) {
  return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE);
}

bool same_name(std::wstring_view left, std::wstring_view right) {
  return compare_names(left, right) == CSTR_EQUAL;
}

} // namespace

std::wstring windows_environment_block(
    const std::vector<std::wstring>& inherited,
    const std::vector<std::pair<std::wstring, std::wstring>>& assignments) {
  std::vector<std::wstring> entries;
  for (const auto& entry : inherited) {
    const auto name = entry_name(entry);
    const bool overridden = std::any_of(assignments.begin(), assignments.end(), [&](const auto& assignment) {
      return same_name(assignment.first, name);
    });
    if (!overridden)
      entries.push_back(entry);
  }
  // A name set twice keeps its last value, as setting them in order would.
  for (auto assignment = assignments.begin(); assignment != assignments.end(); ++assignment) {
    const bool set_again = std::any_of(std::next(assignment), assignments.end(), [&](const auto& later) {
      return same_name(later.first, assignment->first);
    });
    if (!set_again)
      entries.push_back(assignment->first + L"=" + assignment->second);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& left, const std::wstring& right) {
    return compare_names(entry_name(left), entry_name(right)) == CSTR_LESS_THAN;
  });

  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  // An empty block still needs its two nulls.
  if (entries.empty())
    block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

std::vector<std::wstring> current_environment_entries() {
  std::vector<std::wstring> entries;
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (!strings)
    return entries;
  for (const wchar_t* entry = strings; *entry; entry += entries.back().size() + 1)
    entries.emplace_back(entry);
  ::FreeEnvironmentStringsW(strings);
  return entries;
}

} // namespace kavri
