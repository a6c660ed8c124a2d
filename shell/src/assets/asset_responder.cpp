#include "assets/asset_responder.h"

namespace kavri {

namespace {

AssetResponse plain_response(int status, std::string status_text, std::string body) {
  AssetResponse response;
  response.status = status;
  response.status_text = std::move(status_text);
  response.mime_type = "text/plain; charset=utf-8";
  response.body = std::move(body);
  return response;
}

} // namespace

AssetResponse respond_with_asset(const AssetTable& table, std::string_view request_path,
                                 std::string_view style_nonce, PolicyVariant variant) {
  auto path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/")
    path = "/index.html";

  AssetResponse response;
  const auto* file = table.find(path);
  if (!file) {
    response = plain_response(404, "Not Found", "Not found: " + std::string(path));
  } else if (auto contents = decompress(*file); !contents.ok()) {
    response = plain_response(500, "Internal Server Error", contents.error());
  } else {
    response.mime_type = file->mime_type;
    response.body = file->mime_type.starts_with("text/html") ? with_style_nonce(contents.value(), style_nonce)
                                                             : std::move(contents.value());
  }
  response.headers.emplace_back(
      "Content-Security-Policy",
      path == runner_preview_path ? runner_preview_content_security_policy()
                                  : content_security_policy(table.script_hash_sources, style_nonce, variant));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

} // namespace kavri
