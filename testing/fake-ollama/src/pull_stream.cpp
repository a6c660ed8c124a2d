#include "pull_stream.h"

#include "json_answers.h"

#include <memory>
#include <thread>

namespace fake_ollama {

namespace {

constexpr std::chrono::seconds longest_hold{60};

struct PullPlan {
  std::string model;
  PullScript script;
  std::vector<nlohmann::json> lines;
  std::uint64_t release_generation = 0;
};

// Ollama names a model without a tag by its ":latest" tag.
std::string tagged_name(const std::string& name) {
  const auto last_segment = name.rfind('/');
  const auto colon = name.find(':', last_segment == std::string::npos ? 0 : last_segment);
  return colon == std::string::npos ? name + ":latest" : name;
}

std::vector<nlohmann::json> progress_lines() {
  const std::string model_layer = "sha256:" + std::string(64, 'a');
  const std::string config_layer = "sha256:" + std::string(64, 'b');
  constexpr std::int64_t model_bytes = 4000000;
  constexpr std::int64_t config_bytes = 12000;
  std::vector<nlohmann::json> lines{{{"status", "pulling manifest"}}};
  for (std::int64_t step = 0; step <= 4; ++step) {
    lines.push_back({{"status", "pulling " + model_layer.substr(7, 12)},
                     {"digest", model_layer},
                     {"total", model_bytes},
                     {"completed", model_bytes * step / 4}});
  }
  for (std::int64_t completed : {std::int64_t{0}, config_bytes}) {
    lines.push_back({{"status", "pulling " + config_layer.substr(7, 12)},
                     {"digest", config_layer},
                     {"total", config_bytes},
                     {"completed", completed}});
  }
  lines.push_back({{"status", "verifying sha256 digest"}});
  lines.push_back({{"status", "writing manifest"}});
  lines.push_back({{"status", "success"}});
  return lines;
}

bool write_line(httplib::DataSink& sink, const nlohmann::json& record) {
  const std::string line = record.dump() + "\n";
  return sink.write(line.data(), line.size());
}

void install(const std::string& model, FakeState& state) {
  if (state.find_model(model)) {
    return;
  }
  FakeModel installed;
  installed.name = model;
  installed.family = "llama";
  installed.capabilities = {"completion"};
  state.add_model(std::move(installed));
}

// False ends the connection without a proper end; a client that went away
// (a cancelled pull) leaves the model not installed.
bool stream_plan(const PullPlan& plan, httplib::DataSink& sink, FakeState& state) {
  const auto& script = plan.script;
  for (std::size_t index = 0; index < plan.lines.size(); ++index) {
    if (script.hold_after && *script.hold_after == index) {
      state.wait_for_release(plan.release_generation, longest_hold);
    }
    if (script.fail_after && *script.fail_after == index) {
      write_line(sink, {{"error", script.error_message}});
      sink.done();
      return true;
    }
    if (script.delay_per_line.count() > 0) {
      std::this_thread::sleep_for(script.delay_per_line);
    }
    if (index + 1 == plan.lines.size()) {
      install(plan.model, state);
    }
    if (!write_line(sink, plan.lines[index])) {
      return false;
    }
  }
  sink.done();
  return true;
}

} // namespace

std::optional<PullScript> pull_script_from_json(const nlohmann::json& body) {
  // A count field is left out or a whole number.
  auto count = [&](const char* field, std::optional<std::size_t>& into) {
    if (!body.contains(field)) {
      return true;
    }
    if (!body[field].is_number_unsigned()) {
      return false;
    }
    into = body[field].get<std::size_t>();
    return true;
  };
  PullScript script;
  std::optional<std::size_t> delay;
  std::optional<std::size_t> status;
  if (!count("fail_after", script.fail_after) || !count("hold_after", script.hold_after) ||
      !count("delay_ms", delay) || !count("status", status) ||
      (body.contains("error") && !body["error"].is_string())) {
    return std::nullopt;
  }
  script.delay_per_line = std::chrono::milliseconds(delay.value_or(0));
  if (status) {
    script.http_status = static_cast<int>(*status);
  }
  script.error_message = body.value("error", script.error_message);
  return script;
}

void answer_pull(const nlohmann::json& body, httplib::Response& response, FakeState& state) {
  std::string name;
  if (body.contains("model") && body["model"].is_string()) {
    name = body["model"].get<std::string>();
  } else if (body.contains("name") && body["name"].is_string()) {
    name = body["name"].get<std::string>();
  }
  if (name.empty()) {
    answer_error(response, 400, "model is required");
    return;
  }
  auto plan = std::make_shared<PullPlan>();
  plan->model = tagged_name(name);
  plan->script = state.pull_script();
  plan->lines = progress_lines();
  plan->release_generation = state.release_generation();
  if (plan->script.http_status) {
    answer_error(response, *plan->script.http_status, plan->script.error_message);
    return;
  }
  if (!wants_stream(body)) {
    if (plan->script.fail_after) {
      answer_error(response, 500, plan->script.error_message);
      return;
    }
    install(plan->model, state);
    answer_json(response, 200, plan->lines.back());
    return;
  }
  response.set_chunked_content_provider(
      "application/x-ndjson",
      [plan, &state](std::size_t, httplib::DataSink& sink) { return stream_plan(*plan, sink, state); });
}

} // namespace fake_ollama
