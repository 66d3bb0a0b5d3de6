/*
 * Answers the views' questions about the application, its standard folders and its web views.
 * Registration moves or copies the application values, the data folder and the environment lookup
 * into the handlers, which therefore do not depend on the caller's variables. Folder names are
 * resolved anew on each call, while the web view operations read the live windows from the call
 * context.
 */
#include "bridge/toolkit_commands.hpp"

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

namespace {

// An absolute folder from the environment; XDG says a relative one is to be ignored.
std::optional<std::filesystem::path> absolute_env(const EnvLookup& env, std::string_view name) {
  // Emptiness is tested before front, which is undefined on an empty string. An unset, empty or
  // relative value counts as not given.
  if (auto value = env(name); value && !value->empty() && value->front() == '/') return *value;
  return std::nullopt;
}

Result<std::filesystem::path> standard_directory(std::string_view name,
                                                 const Result<std::filesystem::path>& data_dir,
                                                 const EnvLookup& env) {
  // Handed on as it is, error included, so a data folder that could not be determined fails this
  // one name and leaves the others working.
  if (name == "appData") return data_dir;
  // Settled before HOME is looked at, so it works without a home directory.
  if (name == "temp") return absolute_env(env, "TMPDIR").value_or("/tmp");
  const auto home = absolute_env(env, "HOME");
  if (name == "home") {
    if (!home) return fail("The home directory could not be determined.");
    return *home;
  }
  struct Xdg {
    std::string_view name, variable, below_home;
  };
  // For "config", XDG_CONFIG_HOME=/srv/c gives /srv/c; if it is unset or relative, HOME=/home/u
  // gives /home/u/.config.
  for (const Xdg& xdg :
       {Xdg{"data", "XDG_DATA_HOME", ".local/share"}, Xdg{"config", "XDG_CONFIG_HOME", ".config"},
        Xdg{"cache", "XDG_CACHE_HOME", ".cache"}}) {
    if (name != xdg.name) continue;
    // The variable comes before the home test, so a missing HOME is an error only when the
    // fallback is needed.
    if (auto set = absolute_env(env, xdg.variable)) return *set;
    if (!home) return fail("The home directory could not be determined.");
    return *home / xdg.below_home;
  }
  return fail(concat("Unknown directory `", name,
                     "`; known are home, data, config, cache, appData and temp."));
}

}  // namespace

void register_toolkit_commands(Bridge& bridge, AppInfo info, Result<std::filesystem::path> data_dir,
                               EnvLookup env) {
  // The bridge reference is used only while registering. Each handler owns its text and copies it
  // into the answer, as it can be called many times.
  const auto constant = [&bridge](std::string_view name, std::string value) {
    bridge.add_service_command(
        concat("plugin:app|", name),
        [value = std::move(value)](const CallContext&, const Json&, shell::Responder respond) {
          respond(Json(value));
        });
  };
  constant("name", info.name);
  constant("version", info.version);
  constant("identifier", info.identifier);

  bridge.add_service_command("plugin:path|resolve_directory",
                             [data_dir = std::move(data_dir), env = std::move(env)](
                                 const CallContext&, const Json& json, shell::Responder respond) {
                               // The Args object is gone after this statement; the result remains
                               // usable because require_string returns its own string, not a
                               // reference.
                               auto name =
                                   Args("resolve_directory", json).require_string("directory");
                               if (!name) return respond(std::unexpected(name.error()));
                               auto path = standard_directory(*name, data_dir, env);
                               if (!path) return respond(std::unexpected(path.error()));
                               respond(Json(path->string()));
                             });

  bridge.add_service_command(
      "plugin:webview|get_all_webviews",
      [](const CallContext& context, const Json&, shell::Responder respond) {
        // Every window holds one view, labelled like the window.
        Json views = Json::array();
        // With no windows the answer is still an empty array, since views starts as one and not as
        // null.
        for (auto* window : context.shell.windows()) {
          // A list made of pairs that begin with a string becomes a JSON object:
          // {"label":"main","windowLabel":"main"}.
          views.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
        }
        respond(views);
      });
  bridge.add_service_command("plugin:webview|webview_position",
                             [](const CallContext& context, const Json&, shell::Responder respond) {
                               // Asks the calling window, as the view has no position of its own
                               // here; a failure of the window becomes the answer.
                               auto position = context.window.inner_position();
                               if (!position) return respond(std::unexpected(position.error()));
                               respond(Json{{"x", position->x}, {"y", position->y}});
                             });
  bridge.add_service_command("plugin:webview|webview_size",
                             [](const CallContext& context, const Json&, shell::Responder respond) {
                               auto size = context.window.inner_size();
                               if (!size) return respond(std::unexpected(size.error()));
                               respond(Json{{"width", size->width}, {"height", size->height}});
                             });
}

}  // namespace plumora::bridge
