#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kavri::mcp {

// What a model reads of a tools/call result: text blocks joined with "\n",
// every other block as a short mark ("[image, 12 KB]"), and the structured
// content when the server sent nothing else.
std::string tool_result_text(const nlohmann::json& result);

} // namespace kavri::mcp
