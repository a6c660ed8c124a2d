#include "features/runner/runner_routes.h"

#include "common/domain_error.h"
#include "common/text.h"
#include "features/runner/code_runner.h"
#include "features/runner/run_code_tool.h"
#include "http/event_stream_writer.h"
#include "http/follow_event_log.h"
#include "http/json_fields.h"
#include "http/response.h"
#include "http/router.h"

#include <memory>

namespace kavri::features {
namespace {

std::string runnable_language_list() {
  std::string list;
  for (const auto& language : runner::sandbox_languages()) {
    list += list.empty() ? language.language : ", " + language.language;
  }
  return list;
}

runner::LanguageSandbox language_or_refuse(const std::string& name) {
  std::string key = common::to_lower_ascii(common::trim(name));
  if (key == "html" || key == "htm") {
    throw common::invalid(
        "HTML is not run by the backend: the runner window renders it in its own sandboxed preview.");
  }
  auto language = runner::find_sandbox_language(name);
  if (!language) {
    throw common::invalid("The runner does not know the language \"" + name +
                          "\". It runs: " + runnable_language_list() + ".");
  }
  return *language;
}

std::shared_ptr<runner::CodeRun> run_or_404(const runner::CodeRunner& code_runner,
                                            const std::string& run_id) {
  auto run = code_runner.find(run_id);
  if (!run) {
    throw common::not_found("No code run with the id \"" + run_id + "\".");
  }
  return run;
}

} // namespace

void register_runner_routes(service::FeatureRegistry& registry) {
  auto code_runner = std::make_shared<runner::CodeRunner>(runner::RunnerSettings{});
  registry.on_shutdown("stop code runs", [code_runner] { code_runner->stop_all(); });
  registry.services.tools.add_provider(std::make_shared<runner::RunCodeTool>(code_runner));

  // Tool servers run in an engine of their own: the same sandbox, but its
  // launcher thread and their lives apart from the code runs'. Without a host
  // sandbox no server command starts: none ever runs uncontained.
  std::shared_ptr<runner::HostSandbox> server_engine =
      runner::make_host_sandbox(runner::RunnerSettings{}.bubblewrap_program, runner::SandboxLimits{});
  registry.services.sandboxed_programs.set_starter(
      [server_engine](const service::SandboxedProgram& program) -> service::SandboxedStart {
        if (!server_engine) {
          return std::string(
              "this system has no sandbox to contain a tool server's command, and it never "
              "runs one without. Tool servers reached over HTTP still work.");
        }
        return server_engine->start_program(program);
      });

  // With ?language= the answer is about that language: bubblewrap runs only
  // what the host has installed.
  registry.router.get("/runner/status", [code_runner](const http::Request& request) {
    auto asked = request.query_value("language");
    auto availability = asked && !common::trim(*asked).empty()
                            ? code_runner->availability_for(language_or_refuse(*asked))
                            : code_runner->availability();
    nlohmann::json answer = {{"available", availability.available}, {"vnc_url", nullptr}};
    if (availability.available) {
      answer["engine"] = availability.engine;
    } else {
      answer["reason"] = availability.reason;
    }
    nlohmann::json languages = nlohmann::json::array();
    for (const auto& language : runner::sandbox_languages()) {
      languages.push_back({{"language", language.language},
                           {"image", language.image},
                           {"host_programs", language.host_programs}});
    }
    answer["languages"] = languages;
    return http::json_response(answer);
  });

  registry.router.post("/runner/exec", [code_runner](const http::Request& request) {
    auto body = request.json_object_body();
    auto language = language_or_refuse(http::required_string(body, "language"));
    std::string code = http::required_string(body, "code");
    if (code.find_first_not_of(" \t\r\n") == std::string::npos) {
      throw common::invalid("code must not be empty.");
    }
    auto started = code_runner->start(language, std::move(code));
    if (auto* message = std::get_if<std::string>(&started)) {
      throw common::unavailable(*message);
    }
    const auto& run = std::get<std::shared_ptr<runner::CodeRun>>(started);
    return http::json_response({{"run_id", run->run_id()},
                                {"language", run->language()},
                                {"engine", run->engine()},
                                {"vnc_url", nullptr}});
  });

  registry.router.get("/runner/stream/{run_id}", [code_runner](const http::Request& request) {
    auto run = run_or_404(*code_runner, request.path_parameter("run_id"));
    return http::event_stream_response(
        [run](http::EventStreamWriter& writer) { http::follow_event_log(run->events(), writer); });
  });

  registry.router.post("/runner/stop/{run_id}", [code_runner](const http::Request& request) {
    const std::string& run_id = request.path_parameter("run_id");
    auto result = code_runner->stop(run_id);
    if (result == runner::CodeRunner::StopResult::UnknownRun) {
      throw common::not_found("No code run with the id \"" + run_id + "\".");
    }
    return http::json_response(
        {{"run_id", run_id}, {"stopping", result == runner::CodeRunner::StopResult::Stopping}});
  });
}

} // namespace kavri::features
