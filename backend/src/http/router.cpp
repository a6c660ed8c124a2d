#include "http/router.h"

#include <stdexcept>

namespace kavri::http {

namespace {

int hex_value(char character) {
  if (character >= '0' && character <= '9')
    return character - '0';
  if (character >= 'a' && character <= 'f')
    return character - 'a' + 10;
  if (character >= 'A' && character <= 'F')
    return character - 'A' + 10;
  return -1;
}

} // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '%') {
      decoded.push_back(text[index]);
      continue;
    }
    if (index + 2 >= text.size()) {
      return std::nullopt;
    }
    const int high = hex_value(text[index + 1]);
    const int low = hex_value(text[index + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    decoded.push_back(static_cast<char>(high * 16 + low));
    index += 2;
  }
  return decoded;
}

std::optional<std::vector<std::string>> split_path(const std::string& raw_path) {
  std::vector<std::string> segments;
  std::size_t start = raw_path.empty() || raw_path.front() != '/' ? 0 : 1;
  while (start <= raw_path.size()) {
    const auto slash = raw_path.find('/', start);
    const auto end = slash == std::string::npos ? raw_path.size() : slash;
    auto segment = percent_decode(std::string_view(raw_path).substr(start, end - start));
    if (!segment) {
      return std::nullopt;
    }
    segments.push_back(std::move(*segment));
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  // "/status/" and "/status" are the same route.
  if (segments.size() > 1 && segments.back().empty()) {
    segments.pop_back();
  }
  return segments;
}

std::vector<Router::Segment> Router::parse_pattern(const std::string& pattern) {
  if (pattern.empty() || pattern.front() != '/') {
    throw std::invalid_argument("Route pattern must start with '/': " + pattern);
  }
  std::vector<Segment> segments;
  std::size_t start = 1;
  while (start <= pattern.size()) {
    const auto slash = pattern.find('/', start);
    const auto end = slash == std::string::npos ? pattern.size() : slash;
    std::string text = pattern.substr(start, end - start);
    const bool is_parameter = text.size() > 2 && text.front() == '{' && text.back() == '}';
    if (is_parameter) {
      text = text.substr(1, text.size() - 2);
    }
    segments.push_back({std::move(text), is_parameter});
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  return segments;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  m_routes.push_back({method, pattern, parse_pattern(pattern), std::move(handler), std::nullopt});
}

Router::Match Router::match(const std::string& method, const std::string& raw_path) const {
  Match best;
  const auto segments = split_path(raw_path);
  if (!segments) {
    return best;
  }
  std::vector<bool> best_literal_mask;
  bool path_seen = false;
  for (const Route& route : m_routes) {
    if (route.segments.size() != segments->size()) {
      continue;
    }
    std::map<std::string, std::string> parameters;
    std::vector<bool> literal_mask;
    bool matches = true;
    for (std::size_t index = 0; index < segments->size() && matches; ++index) {
      const Segment& expected = route.segments[index];
      const std::string& actual = (*segments)[index];
      if (expected.is_parameter) {
        matches = !actual.empty();
        parameters[expected.text] = actual;
      } else {
        matches = expected.text == actual;
      }
      literal_mask.push_back(!expected.is_parameter);
    }
    if (!matches) {
      continue;
    }
    path_seen = true;
    if (route.method != method) {
      continue;
    }
    if (best.handler == nullptr || literal_mask > best_literal_mask) {
      best.outcome = MatchOutcome::matched;
      best.handler = &route.handler;
      best.path_parameters = std::move(parameters);
      best.pattern = route.pattern;
      best.body_limit_bytes = route.body_limit_bytes;
      best.body_in_file = route.body_in_file;
      best_literal_mask = std::move(literal_mask);
    }
  }
  if (best.handler == nullptr && path_seen) {
    best.outcome = MatchOutcome::method_not_allowed;
  }
  return best;
}

Router::Route& Router::find_route(const std::string& method, const std::string& pattern,
                                  const char* purpose) {
  for (Route& route : m_routes) {
    if (route.method == method && route.pattern == pattern) {
      return route;
    }
  }
  throw std::invalid_argument("No route " + method + " " + pattern + " to " + purpose + ".");
}

void Router::set_body_limit(const std::string& method, const std::string& pattern, std::size_t limit_bytes) {
  find_route(method, pattern, "set a body limit on").body_limit_bytes = limit_bytes;
}

void Router::set_body_in_file(const std::string& method, const std::string& pattern) {
  find_route(method, pattern, "take its body in a file").body_in_file = true;
}

bool Router::body_in_file_for(const std::string& method, const std::string& raw_path) const {
  const Match found = match(method, raw_path);
  return found.outcome == MatchOutcome::matched && found.body_in_file;
}

std::optional<std::size_t> Router::body_limit_for(const std::string& method,
                                                  const std::string& raw_path) const {
  const Match found = match(method, raw_path);
  return found.outcome == MatchOutcome::matched ? found.body_limit_bytes : std::nullopt;
}

std::vector<std::string> Router::methods_for(const std::string& raw_path) const {
  std::vector<std::string> methods;
  static const std::vector<std::string> candidates{"GET", "POST", "PUT", "PATCH", "DELETE"};
  for (const auto& method : candidates) {
    if (match(method, raw_path).outcome == MatchOutcome::matched) {
      methods.push_back(method);
    }
  }
  return methods;
}

} // namespace kavri::http
