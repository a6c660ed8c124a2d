#pragma once

#include "support/result.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kavri {

using Json = nlohmann::ordered_json;

// One export the page asked to keep: the backend's address of the file and
// the name the save dialog proposes.
struct ExportSaveRequest {
  std::string address;
  std::string token;
  std::string suggested_name;
};

// Heard once, on the event-loop thread: {"saved_to": path}, {"cancelled": true}
// or a failure in words.
using ExportSaveDone = std::function<void(Result<Json>)>;

// Asks the person where the file goes, then streams the backend's answer
// there; a failed or cut answer leaves no file and no half of one.
class ExportSaver {
public:
  virtual ~ExportSaver() = default;
  virtual void save(ExportSaveRequest request, ExportSaveDone done) = 0;
};

} // namespace kavri
