#include "features/tools/tool_routes.h"

#include "common/domain_error.h"
#include "features/tools/tool_server_settings.h"
#include "features/tools/tool_servers.h"
#include "http/request.h"
#include "http/response.h"
#include "http/router.h"
#include "store/tool_server_repository.h"
#include "store/tool_switch_repository.h"

#include <cstdlib>

namespace kavri::features {
namespace {

using store::tool_servers::ToolServerRecord;

constexpr const char* built_in_id = "built_in";

nlohmann::json tool_json(service::ToolBox& box, const std::string& server_id, const std::string& name,
                         const std::string& title, const std::string& description) {
  return {{"name", name},
          {"title", title},
          {"description", description},
          {"enabled", box.is_enabled(server_id, name)}};
}

nlohmann::json built_in_json(service::ToolBox& box) {
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : box.known_tools(built_in_id)) {
    tools.push_back(tool_json(box, built_in_id, tool.name, tool.title, tool.description));
  }
  return {{"id", built_in_id},  {"name", "Kavri Vude"}, {"built_in", true},
          {"state", "running"}, {"state_detail", ""},   {"tools", tools}};
}

nlohmann::json server_json(service::ToolBox& box, tools::ToolServers& servers,
                           const ToolServerRecord& record) {
  nlohmann::json environment = nlohmann::json::array();
  for (const auto& [name, value] : record.environment) {
    environment.push_back({{"name", name}, {"value", value}});
  }
  nlohmann::json folders = nlohmann::json::array();
  for (const auto& folder : record.folders) {
    folders.push_back({{"path", folder.path}, {"access", folder.writable ? "read_write" : "read_only"}});
  }
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : record.tools) {
    tools.push_back(tool_json(box, record.id, tool.value("name", ""), tool.value("title", ""),
                              tool.value("description", "")));
  }
  auto state = servers.state_of(record.id);
  return {{"id", record.id},
          {"name", record.name},
          {"built_in", false},
          {"transport", record.transport},
          {"command", record.command},
          {"arguments", record.arguments},
          {"url", record.url},
          {"environment", environment},
          {"network_allowed", record.network_allowed},
          {"folders", folders},
          {"state", state.state},
          {"state_detail", state.detail},
          {"tools", tools}};
}

ToolServerRecord record_or_404(store::Database& database, const std::string& id) {
  auto record = database.read(
      [&](store::Connection& connection) { return store::tool_servers::find_tool_server(connection, id); });
  if (!record) {
    throw common::not_found("No tool server with the id \"" + id + "\".");
  }
  return *record;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

} // namespace

void register_tool_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;
  auto servers = std::make_shared<tools::ToolServers>(services.database, services.sandboxed_programs,
                                                      tools::ToolServerOptions{home_folder()});
  services.tools.add_provider(servers);
  registry.on_shutdown("stop tool servers", [servers] { servers->stop_all(); });
  // A restored copy may hold other servers, or the same ones allowed less.
  services.data_replacement.take_part({"tool servers", [servers] { servers->stop_all(); }, [] {}});

  registry.router.get("/tools", [&services, servers](const http::Request&) {
    nlohmann::json list = nlohmann::json::array({built_in_json(services.tools)});
    auto records = services.database.read(
        [](store::Connection& connection) { return store::tool_servers::list_tool_servers(connection); });
    for (const auto& record : records) {
      list.push_back(server_json(services.tools, *servers, record));
    }
    return http::json_response({{"servers", list}});
  });

  registry.router.post("/tools/servers", [&services, servers](const http::Request& request) {
    auto settings = tools::settings_from_body(request.json_object_body());
    auto record = services.database.write([&](store::Connection& connection) {
      return store::tool_servers::add_tool_server(connection, std::move(settings));
    });
    return http::json_response(server_json(services.tools, *servers, record), 201);
  });

  registry.router.put("/tools/servers/{server_id}", [&services, servers](const http::Request& request) {
    auto record = record_or_404(services.database, request.path_parameter("server_id"));
    auto settings = tools::settings_from_body(request.json_object_body());
    settings.id = record.id;
    // What it is allowed changed: the running one must not keep its old view.
    servers->stop(record.id);
    services.database.write([&](store::Connection& connection) {
      store::tool_servers::update_tool_server(connection, settings);
    });
    return http::json_response(
        server_json(services.tools, *servers, record_or_404(services.database, record.id)));
  });

  registry.router.remove("/tools/servers/{server_id}", [&services, servers](const http::Request& request) {
    auto record = record_or_404(services.database, request.path_parameter("server_id"));
    servers->stop(record.id);
    services.database.write([&](store::Connection& connection) {
      store::tool_servers::delete_tool_server(connection, record.id);
      store::forget_server(connection, record.id);
    });
    http::Response response;
    response.status = 204;
    return response;
  });

  registry.router.post(
      "/tools/servers/{server_id}/start", [&services, servers](const http::Request& request) {
        auto record = record_or_404(services.database, request.path_parameter("server_id"));
        servers->start(record.id);
        return http::json_response(
            server_json(services.tools, *servers, record_or_404(services.database, record.id)));
      });

  registry.router.post("/tools/servers/{server_id}/stop", [&services, servers](const http::Request& request) {
    auto record = record_or_404(services.database, request.path_parameter("server_id"));
    servers->stop(record.id);
    return http::json_response(server_json(services.tools, *servers, record));
  });

  registry.router.put(
      "/tools/servers/{server_id}/tools/{tool_name}", [&services, servers](const http::Request& request) {
        const auto& server_id = request.path_parameter("server_id");
        const auto& tool_name = request.path_parameter("tool_name");
        auto body = request.json_object_body();
        if (!body.contains("enabled") || !body["enabled"].is_boolean()) {
          throw common::invalid("\"enabled\" must be true or false.");
        }
        nlohmann::json tools_known = nlohmann::json::array();
        if (server_id == built_in_id) {
          for (const auto& tool : services.tools.known_tools(built_in_id)) {
            tools_known.push_back(
                {{"name", tool.name}, {"title", tool.title}, {"description", tool.description}});
          }
        } else {
          tools_known = record_or_404(services.database, server_id).tools;
        }
        for (const auto& tool : tools_known) {
          if (tool.value("name", "") == tool_name) {
            services.database.write([&](store::Connection& connection) {
              store::set_tool_enabled(connection, server_id, tool_name, body["enabled"].get<bool>());
            });
            return http::json_response(tool_json(services.tools, server_id, tool_name,
                                                 tool.value("title", ""), tool.value("description", "")));
          }
        }
        throw common::not_found("The server has no tool named \"" + tool_name +
                                "\" (start it to list its tools).");
      });
}

} // namespace kavri::features
