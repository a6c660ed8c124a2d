#include "http/request_head.h"

#include "common/text.h"
#include "http/api_error.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kavri::http {

namespace {

// Headers whose repetition would let two readers of one request disagree
// (which Host was checked, which length framed the body).
constexpr std::array single_valued_headers = {"host",         "content-length", "transfer-encoding",
                                              "content-type", "origin",         "x-kavri-instance-token"};

std::vector<std::string_view> values_of(const ArrivedHeaders& headers, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [header_name, value] : headers) {
    if (header_name == name) {
      values.emplace_back(value);
    }
  }
  return values;
}

std::size_t parse_content_length(std::string_view text) {
  const auto trimmed = common::trim(std::string(text));
  std::size_t length = 0;
  const auto* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, length);
  if (trimmed.empty() || error != std::errc() || stop != end) {
    throw bad_request("Content-Length must be a non-negative whole number.");
  }
  return length;
}

} // namespace

BodyFraming check_request_head(const ArrivedHeaders& headers, std::size_t body_limit_bytes) {
  for (const auto* name : single_valued_headers) {
    if (values_of(headers, name).size() > 1) {
      throw bad_request("Header '" + std::string(name) + "' must appear at most once.");
    }
  }
  const auto encodings = values_of(headers, "content-encoding");
  const bool identity_only = std::all_of(encodings.begin(), encodings.end(), [](std::string_view value) {
    return common::to_lower_ascii(common::trim(std::string(value))) == "identity";
  });
  if (!identity_only) {
    throw ApiError(415,
                   "Compressed request bodies are not accepted: send the body without Content-Encoding.");
  }
  const auto lengths = values_of(headers, "content-length");
  const auto transfer_codings = values_of(headers, "transfer-encoding");
  BodyFraming framing;
  if (!transfer_codings.empty()) {
    if (!lengths.empty()) {
      throw bad_request("A request must not carry both Content-Length and Transfer-Encoding.");
    }
    if (common::to_lower_ascii(common::trim(std::string(transfer_codings.front()))) != "chunked") {
      throw ApiError(501, "Transfer-Encoding must be 'chunked'.");
    }
    framing.kind = BodyFraming::Kind::chunked;
    return framing;
  }
  if (!lengths.empty()) {
    framing.length = parse_content_length(lengths.front());
    if (framing.length > body_limit_bytes) {
      throw ApiError(413, body_too_large_detail(body_limit_bytes));
    }
    framing.kind = framing.length == 0 ? BodyFraming::Kind::none : BodyFraming::Kind::length;
  }
  return framing;
}

std::string describe_byte_size(std::size_t bytes) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  if (bytes >= mebibyte && bytes % mebibyte == 0) {
    return std::to_string(bytes / mebibyte) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

std::string body_too_large_detail(std::size_t body_limit_bytes) {
  return "Request body is too large: the limit is " + describe_byte_size(body_limit_bytes) + ".";
}

void BodyCollector::expect(std::size_t length_bytes) {
  if (length_bytes <= m_limit_bytes) {
    m_body.reserve(length_bytes);
  }
}

bool BodyCollector::append(std::string_view bytes) {
  if (m_exceeded || bytes.size() > m_limit_bytes - m_body.size()) {
    m_exceeded = true;
    m_body.clear();
    m_body.shrink_to_fit();
    return false;
  }
  m_body.append(bytes);
  return true;
}

} // namespace kavri::http
