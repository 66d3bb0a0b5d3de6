/*
 * Takes the program from its parts to its exit status: builder, configuration, backend,
 * application, event loop. Each failure calls the fatal handler, and status 1 is returned should
 * that handler come back.
 */
#include "app/startup.hpp"

#include <exception>

#include "core/text.hpp"

namespace plumora::app {

int start_application(StartupParts parts) {
  AppBuilder builder;
  for (auto& service : parts.make_services()) builder.add_service(std::move(service));
  for (auto& registrar : parts.commands) builder.add_commands(std::move(registrar));
  builder.on_setup(std::move(parts.setup_hook));

  std::string config_failure;
  auto config = run_on_startup_thread<std::optional<AppConfig>>(
      parts.thread_runner, [&]() -> std::optional<AppConfig> {
        // An exception leaving the thread's body would end the process, so its text is carried
        // across in `config_failure`.
        try {
          return parts.build_config();
        } catch (const std::exception& error) {
          config_failure = error.what();
          return std::nullopt;
        }
      });
  if (!config) {
    parts.fatal(config.error().text);
    return 1;
  }
  if (!*config) {
    parts.fatal(concat("failed to assemble the application configuration: ", config_failure));
    return 1;
  }

  // Declared before the application, which refers to it and is destroyed first.
  auto backend = parts.make_backend(**config);
  auto application = builder.build(*backend, std::move(**config), parts.fatal);
  auto status = application->run();
  if (!status) {
    parts.fatal(concat("error while running application: ", status.error().text));
    return 1;
  }
  return *status;
}

}  // namespace plumora::app
