#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_config.hpp"
#include "app/host_service.hpp"
#include "bridge/bridge.hpp"
#include "bridge/toolkit_commands.hpp"
#include "bridge/traffic_lights.hpp"
#include "bridge/view_message.hpp"
#include "bridge/window_commands.hpp"
#include "core/app_scheme.hpp"
#include "fakes/fake_shell.hpp"
#include "fakes/temp_dir.hpp"
#include "settings_window/config_window.hpp"
#include "shell/main_thread_reply.hpp"
#include "store/store_service.hpp"
#include "window_state/window_state_keeper.hpp"

namespace plumora::testing {

// The host's whole bridge as the application puts it together (every command and service
// operation, the real store service and window-state keeper on a temporary data folder) over
// fake windows "main", "config" and "other" (which the permission set does not name). Calls are
// answered through the main-thread responder the GTK shell uses; the calling thread plays the
// main thread. Shared by the unit tests and the fuzzers.
struct BridgeRig {
  TempDir data;
  FakeShell shell;
  FakeWindow& main = shell.add_window("main");
  FakeWindow& config = shell.add_window("config");
  FakeWindow& other = shell.add_window("other");
  app::AppConfig app_config{.product_name = "Plumora",
                            .version = "1.1.4",
                            .identifier = "app.plumora.Plumora",
                            .data_dir = data.path,
                            .startup_windows = {},
                            .frontend_files = {},
                            .dev_server_url = {},
                            .permissions = bridge::PermissionSet::program_default(),
                            .bundle_icons = {},
                            .default_window_icon = {},
                            .automation = false};
  bridge::Bridge bridge{shell, bridge::PermissionSet::program_default(), {std::string(kAppOrigin)}};
  app::HostContext context{.shell = shell,
                           .bridge = bridge,
                           .config = app_config,
                           .data_dir = data.path,
                           .set_menu_event_handler = [](app::MenuEventHandler) {},
                           .set_link_handler = [](app::LinkHandler) {},
                           .save_window_state = {}};
  store::StoreService stores{{.worker_threads = 1, .on_write = {}}};
  window_state::WindowStateKeeper keeper;

  // The environment the toolkit's path commands see.
  std::map<std::string, std::string, std::less<>> environment{{"HOME", "/home/plumora"}};

  BridgeRig() {
    bridge::register_toolkit_commands(
        bridge, {app_config.product_name, app_config.version, app_config.identifier}, data.path,
        [this](std::string_view name) -> std::optional<std::string> {
          const auto found = environment.find(name);
          if (found == environment.end()) return std::nullopt;
          return found->second;
        });
    bridge::register_traffic_light_command(bridge);
    settings_window::register_open_config_window_command(bridge);
    bridge::register_window_commands(bridge);
    stores.setup(context);
    keeper.setup(context);
  }

  // One call as a view makes it; waits for the answer, running the main thread's tasks.
  Result<Json> call(FakeWindow& from, std::string command, Json args = Json::object()) {
    return answer_of([&](shell::Responder respond) {
      bridge.dispatch(from, {std::move(command), std::move(args), std::string(kAppOrigin)},
                      std::move(respond));
    });
  }

  // One message as its JSON text arrives from a view.
  Result<Json> send(FakeWindow& from, std::string_view text) {
    return answer_of([&](shell::Responder respond) {
      auto parsed = bridge::parse_view_message(text);
      if (!parsed) return respond(std::unexpected(parsed.error()));
      bridge.dispatch(
          from, {std::move(parsed->command), std::move(parsed->args), std::string(kAppOrigin)},
          std::move(respond));
    });
  }

 private:
  template <class Send>
  Result<Json> answer_of(Send&& send_call) {
    std::optional<Result<Json>> answer;
    send_call(shell::make_main_thread_responder(
        shell, [&answer](const Result<Json>& result) { answer = result; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      shell.run_posted();
      if (!answer) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return answer.value_or(fail("no answer within 10 s"));
  }
};

}  // namespace plumora::testing
