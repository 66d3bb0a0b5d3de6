/*
 * Builds the application object and routes the shell's callbacks to the bridge, the services and
 * the crash-loop guard. Construction makes the bridge first, then the context that refers to it,
 * then registers the commands, and last sets up the services, which may install menu and link
 * handlers through the context. Once the backend runs, on_ready creates the windows and then calls
 * the start-up hook. Subscriptions and the guard's records are kept by window label, so both are
 * cleared when a window is destroyed.
 */
#include "app/application.hpp"

#include <cstdio>
#include <cstdlib>

#include "bridge/toolkit_commands.hpp"
#include "core/data_dir.hpp"
#include "core/text.hpp"
#include "recovery/termination_text.hpp"

namespace plumora::app {

namespace {

void log_to_stderr(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void abort_with_message(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  // std::abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

AppBuilder& AppBuilder::add_service(std::unique_ptr<HostService> service) {
  services_.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::add_commands(CommandRegistrar registrar) {
  commands_.push_back(std::move(registrar));
  return *this;
}

AppBuilder& AppBuilder::on_setup(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

std::unique_ptr<Application> AppBuilder::build(shell::ShellBackend& backend, AppConfig config,
                                               FatalHandler fatal) {
  // The collected parts are moved out, so a builder serves for one build: a second would find its
  // service and command lists empty.
  return std::make_unique<Application>(backend, std::move(config), std::move(services_),
                                       std::move(commands_), std::move(setup_hook_),
                                       std::move(fatal));
}

Application::Application(shell::ShellBackend& backend, AppConfig config,
                         std::vector<std::unique_ptr<HostService>> services,
                         std::vector<CommandRegistrar> commands, SetupHook setup_hook,
                         FatalHandler fatal)
    : backend_(backend),
      config_(std::move(config)),
      services_(std::move(services)),
      setup_hook_(std::move(setup_hook)),
      fatal_(std::move(fatal)),
      log_(log_to_stderr) {
  // This reads `config_`, because the `config` parameter has already been moved from.
  bridge_ =
      std::make_unique<bridge::Bridge>(backend_, config_.permissions, bridge_origins(config_));
  // The context refers to members of this object and its handlers capture `this`, so the
  // application must stay at one address for as long as the context is used.
  context_ = std::make_unique<HostContext>(HostContext{
      .shell = backend_,
      .bridge = *bridge_,
      .config = config_,
      .data_dir = config_.data_dir,
      .set_menu_event_handler =
          [this](MenuEventHandler handler) { menu_handler_ = std::move(handler); },
      .set_link_handler = [this](LinkHandler handler) { link_handler_ = std::move(handler); },
      .save_window_state = [](std::uint32_t) -> Result<void> {
        // Saving answers this error until something assigns a real keeper; a service's setup gets
        // the context by mutable reference and can do so.
        return fail("No window-state keeper is registered.");
      },
  });
  // The toolkit's own small defaults come with every application.
  bridge::register_toolkit_commands(*bridge_,
                                    {config_.product_name, config_.version, config_.identifier},
                                    config_.data_dir, process_env());
  // Commands go in before the services are set up, so a setup meets a bridge that already has
  // them.
  for (auto& registrar : commands) registrar(*bridge_);
  for (auto& service : services_) service->setup(*context_);
}

HostService* Application::find_service(std::string_view name) {
  for (auto& service : services_) {
    if (service->name() == name) return service.get();
  }
  // An unknown name gives null, which the caller must check; among equal names the first
  // registered wins.
  return nullptr;
}

Result<int> Application::run() {
  return backend_.run(*this);
}

void Application::on_ready() {
  for (const auto& options : config_.startup_windows) {
    if (auto window = backend_.create_window(options); !window) {
      // The handler is an ordinary function and may return. In that case the remaining windows and
      // the start-up hook are skipped.
      fatal_(concat("Failed to setup app: ", window.error().text));
      return;
    }
  }
  if (setup_hook_) {
    if (auto hook = setup_hook_(*context_); !hook) {
      fatal_(
          concat("Failed to setup app: error encountered during setup hook: ", hook.error().text));
    }
  }
}

void Application::on_window_created(shell::Window& window) {
  for (auto& service : services_) service->on_window_created(window);
}

void Application::on_window_event(shell::Window& window, const shell::WindowEvent& event) {
  for (auto& service : services_) service->on_window_event(window, event);
  // Services hear of the destruction first. Only then are the label's subscriptions and crash
  // record cleared, so a later window with the same label starts afresh.
  if (std::holds_alternative<shell::Destroyed>(event)) {
    bridge_->events().drop_view(window.label());
    crash_loop_guard_.forget(window.label());
  }
}

void Application::on_menu_item(std::string_view id) {
  // Menu choices are ignored until a handler has been installed through the context.
  if (menu_handler_) menu_handler_(id);
}

void Application::on_view_message(shell::Window& window, shell::ViewMessage message,
                                  shell::Responder respond) {
  bridge_->receive(window, message, std::move(respond));
}

void Application::on_view_reset(shell::Window& window) {
  bridge_->events().drop_view(window.label());
}

// The dead page's subscriptions end with it. The window's page is loaded again unless it keeps
// dying; the stores and the window-state keeper live here in the host and carry on untouched.
shell::ViewRecovery Application::on_view_terminated(shell::Window& window,
                                                    shell::ViewTermination reason) {
  bridge_->events().drop_view(window.label());
  // The guard's verdict for this label picks the answer: reload the page, or show an explanation
  // that gives the number of recent deaths.
  const auto verdict = crash_loop_guard_.on_termination(window.label());
  const std::string what =
      concat("the web process of window `", window.label(), "` ", recovery::log_text(reason));
  if (!verdict.explain) {
    log_(concat("Plumora: ", what, "; reloading its page"));
    return shell::ReloadPage{};
  }
  log_(concat("Plumora: ", what, " (", recovery::times_text(verdict.recent_deaths),
              " within a minute); showing an explanation instead of reloading"));
  return recovery::explanation(reason, verdict.recent_deaths);
}

void Application::on_view_reload_requested(shell::Window& window) {
  crash_loop_guard_.on_reload_requested(window.label());
  log_(concat("Plumora: loading the page of window `", window.label(), "` again, as asked"));
}

bool Application::on_link_activated(const shell::LinkActivation& link) {
  // Without a handler the answer is false, which leaves the click to the page.
  return link_handler_ && link_handler_(link);
}

void Application::on_exit() {
  if (exited_) return;
  // The flag is set before the services are called, so a repeated or nested call returns at once
  // and no service is told twice.
  exited_ = true;
  for (auto& service : services_) service->on_exit();
}

}  // namespace plumora::app
