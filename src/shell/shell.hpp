#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/geometry.hpp"
#include "shell/link_activation.hpp"
#include "shell/menu_model.hpp"
#include "shell/theme_preference.hpp"
#include "shell/view_termination.hpp"
#include "shell/window.hpp"
#include "shell/window_event.hpp"
#include "shell/window_options.hpp"

namespace plumora::shell {

// A message from a view as it arrived: the JSON text its page posted, unread (the bridge reads
// and checks it), and the origin of that page, e.g. "plumora://app".
struct ViewMessage {
  std::string text;
  std::string origin;
};

// Answers one view call. May be called from any thread, exactly once.
using Responder = std::function<void(Result<Json>)>;

// The application context every host component talks to. Main thread only, except post_to_main.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual Window* find_window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  // Creates a window with one web view showing `options.page`; observers see it as created.
  virtual Result<Window*> create_window(const WindowOptions& options) = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<PhysicalPosition> cursor_position() const = 0;
  // Installs the application menu; activations of custom items reach ShellObserver::on_menu_item.
  virtual Result<void> set_menu(const MenuBar& menu) = 0;
  // Asks the application to exit with `status`: exit hooks run, then the loop ends.
  virtual void exit(int status) = 0;
  // Runs `task` on the main thread soon. Safe from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;
  // The theme the app shows: every window's chrome, the web views' backgrounds and the views'
  // `prefers-color-scheme` follow it (and the desktop, while it is kSystem). May be called before
  // the loop runs; the first windows then already start in it.
  virtual void set_theme_preference(ThemePreference) {}
};

// What the event loop reports to the application.
class ShellObserver {
 public:
  virtual ~ShellObserver() = default;
  virtual void on_ready() = 0;
  virtual void on_window_created(Window& window) = 0;
  virtual void on_window_event(Window& window, const WindowEvent& event) = 0;
  virtual void on_menu_item(std::string_view id) = 0;
  virtual void on_view_message(Window& window, ViewMessage message, Responder respond) = 0;
  // The window's document is being replaced (reload or close): its subscriptions end.
  virtual void on_view_reset(Window& window) = 0;
  // The process behind the window's web view has ended; its page is gone. Answers what the
  // shell shows in its place.
  virtual ViewRecovery on_view_terminated(Window& window, ViewTermination reason) = 0;
  // The user pressed the explanation's Reload: the shell loads the window's page again.
  virtual void on_view_reload_requested(Window& window) = 0;
  // A link was clicked in a page. True: the host handled it and the page must not navigate.
  virtual bool on_link_activated(const LinkActivation& link) = 0;
  virtual void on_exit() = 0;
};

// A shell that owns the event loop.
class ShellBackend : public Shell {
 public:
  // Runs the loop until the application exits; answers the exit status.
  virtual Result<int> run(ShellObserver& observer) = 0;
};

}  // namespace plumora::shell
