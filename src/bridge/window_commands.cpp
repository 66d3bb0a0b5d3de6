/*
 * Registers the service commands under "plugin:window|" through which a page reads or acts on the
 * window it runs in. Handlers find that window in the CallContext, next to the shell, which knows
 * the monitors, the window list and the cursor, and they reply through the Responder. Plain calls
 * of a Window method are built by window_query, and answer turns the method's Result into a reply.
 * The rest are lambdas, which read what arguments they need through Args.
 */
#include "bridge/window_commands.hpp"

#include <optional>

#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"

namespace plumora::bridge {

namespace {

using shell::Window;

Json to_json(const shell::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

Json to_json(const shell::PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

// The name is null for every monitor; position and size go through the two overloads above.
Json to_json(const shell::Monitor& monitor) {
  return {{"name", nullptr},
          {"position", to_json(monitor.rect.position)},
          {"size", to_json(monitor.rect.size)},
          {"scaleFactor", monitor.scale_factor}};
}

// Sends the single reply for a Result: the error unchanged, null for a void success, an object for
// sizes and positions, and otherwise the value converted by Json itself. The branch is picked at
// compile time, because `*result` has no value to convert when T is void.
template <class T>
void answer(const shell::Responder& respond, const Result<T>& result) {
  if (!result) return respond(std::unexpected(result.error()));
  if constexpr (std::is_same_v<T, void>) {
    respond(Json(nullptr));
  } else if constexpr (std::is_same_v<T, shell::PhysicalSize> ||
                       std::is_same_v<T, shell::PhysicalPosition>) {
    respond(to_json(*result));
  } else {
    respond(Json(*result));
  }
}

// The monitor holding the centre of the window, else the first one.
Json monitor_of(const CallContext& context) {
  const auto monitors = context.shell.monitors();
  if (monitors.empty()) return nullptr;
  auto position = context.window.outer_position();
  auto size = context.window.outer_size();
  if (position && size) {
    // Widened to 64 bits before adding, so a large position plus half the size does not overflow.
    // A window at x 1900 that is 200 wide has its centre at 2000, so of two screens 1920 wide,
    // side by side from 0, it belongs to the second.
    const std::int64_t cx = std::int64_t{position->x} + size->width / 2;
    const std::int64_t cy = std::int64_t{position->y} + size->height / 2;
    for (const auto& monitor : monitors) {
      if (monitor.rect.contains(cx, cy)) return to_json(monitor);
    }
  }
  // Reached when the position or size could not be read, or when the centre lies on no monitor, as
  // with a window pushed mostly off screen.
  return to_json(monitors.front());
}

// A number as a screen coordinate; none when it is far outside any screen, where converting it
// to an integer would not be defined.
std::optional<std::int64_t> screen_coordinate(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  constexpr double kFarthest = 1 << 30;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  // The bounds themselves, plus and minus 1073741824, are refused too.
  if (!(number > -kFarthest && number < kFarthest)) return std::nullopt;
  // The cast cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12.
  return static_cast<std::int64_t>(number);
}

using Query = std::function<void(const CallContext&, const Json&, const shell::Responder&)>;

// Makes a handler from a Window method that takes no arguments; whatever arguments the page sends
// are ignored. The method runs on the window of each call, not on one fixed at registration, so
// one handler serves every window.
template <class Method>
Query window_query(Method method) {
  return [method](const CallContext& context, const Json&, const shell::Responder& respond) {
    answer(respond, (context.window.*method)());
  };
}

}  // namespace

void register_window_commands(Bridge& bridge) {
  // `bridge` is captured by reference because `add` is used only while this function runs, whereas
  // the query is moved into the stored handler. The handler owns the Responder and only lends it
  // to the query, so a query that replied after returning would need its own copy.
  const auto add = [&bridge](std::string_view op, Query query) {
    bridge.add_service_command(
        concat("plugin:window|", op),
        [query = std::move(query)](const CallContext& context, const Json& args,
                                   shell::Responder respond) { query(context, args, respond); });
  };

  // Actions on the calling window only.
  add("close", [](const CallContext& context, const Json& args, const shell::Responder& respond) {
    const Json& label = Args("close", args).optional("label");
    // A null label stands for the caller's own window. Anything else must equal its label exactly,
    // so a value of another type is refused too.
    if (!label.is_null() && label != Json(context.window.label())) {
      return respond(fail("A view may close only its own window."));
    }
    answer(respond, context.window.close());
  });
  add("start_dragging",
      [](const CallContext& context, const Json& args, const shell::Responder& respond) {
        const Args reader("start_dragging", args);
        shell::PointerPress press;
        // Each coordinate is optional by itself: a null one leaves the default of `press` in
        // place. The first bad one ends the call before any drag starts. Accepted values lose
        // their fraction, so 12.9 is stored as 12.0.
        for (auto [key, target] : {std::pair{"rootX", &press.root_x}, {"rootY", &press.root_y}}) {
          const Json& value = reader.optional(key);
          if (value.is_null()) continue;
          const auto coordinate = screen_coordinate(value);
          if (!coordinate) return respond(reader.invalid(key, "expected a screen coordinate"));
          *target = static_cast<double>(*coordinate);
        }
        answer(respond, context.window.start_dragging(press));
      });
  add("toggle_maximize", window_query(&Window::toggle_maximize));

  // Read-only queries.
  add("get_all_windows",
      [](const CallContext& context, const Json&, const shell::Responder& respond) {
        // Labels of all the shell's windows, not just the caller's.
        Json labels = Json::array();
        for (auto* window : context.shell.windows()) labels.push_back(window->label());
        respond(labels);
      });
  add("inner_position", window_query(&Window::inner_position));
  add("outer_position", window_query(&Window::outer_position));
  add("inner_size", window_query(&Window::inner_size));
  add("outer_size", window_query(&Window::outer_size));
  add("scale_factor", window_query(&Window::scale_factor));
  add("title", window_query(&Window::title));
  add("is_fullscreen", window_query(&Window::is_fullscreen));
  add("is_minimized", window_query(&Window::is_minimized));
  add("is_maximized", window_query(&Window::is_maximized));
  add("is_focused", window_query(&Window::is_focused));
  add("is_decorated", window_query(&Window::is_decorated));
  add("is_resizable", window_query(&Window::is_resizable));
  add("is_maximizable", window_query(&Window::is_maximizable));
  add("is_minimizable", window_query(&Window::is_minimizable));
  add("is_closable", window_query(&Window::is_closable));
  add("is_visible", window_query(&Window::is_visible));
  // This reply and the next are constants; the window is not asked.
  add("is_enabled", [](const CallContext&, const Json&, const shell::Responder& respond) {
    respond(Json(true));
  });
  add("is_always_on_top", [](const CallContext&, const Json&, const shell::Responder& respond) {
    respond(Json(false));
  });
  add("theme", [](const CallContext&, const Json&, const shell::Responder& respond) {
    respond(Json(nullptr));  // the window follows the desktop; no theme is forced
  });
  add("activity_name", [](const CallContext&, const Json&, const shell::Responder& respond) {
    respond(Json(nullptr));  // a mobile notion; no activity exists here
  });
  add("scene_identifier", [](const CallContext&, const Json&, const shell::Responder& respond) {
    respond(Json(nullptr));
  });
  add("current_monitor", [](const CallContext& context, const Json&,
                            const shell::Responder& respond) { respond(monitor_of(context)); });
  add("primary_monitor",
      [](const CallContext& context, const Json&, const shell::Responder& respond) {
        // The first monitor listed counts as the primary one, the same one monitor_of falls back
        // to.
        const auto monitors = context.shell.monitors();
        respond(monitors.empty() ? Json(nullptr) : to_json(monitors.front()));
      });
  add("available_monitors",
      [](const CallContext& context, const Json&, const shell::Responder& respond) {
        Json list = Json::array();
        for (const auto& monitor : context.shell.monitors()) list.push_back(to_json(monitor));
        respond(list);
      });
  add("monitor_from_point",
      [](const CallContext& context, const Json& args, const shell::Responder& respond) {
        const Args reader("monitor_from_point", args);
        const Json& x = reader.optional("x");
        const Json& y = reader.optional("y");
        // Unlike in start_dragging, a null coordinate is an error here. When both are wrong, the
        // error names x.
        for (auto [key, value] : {std::pair{"x", &x}, {"y", &y}}) {
          if (!value->is_number()) {
            return respond(reader.invalid(
                key, concat("invalid type: ", describe_json_value(*value), ", expected a number")));
          }
        }
        // Both are known to be numbers by now, so an empty result means out of range, and that
        // ends in null, not in an error.
        const auto px = screen_coordinate(x);
        const auto py = screen_coordinate(y);
        for (const auto& monitor : context.shell.monitors()) {
          // A point far beyond every screen lies on none.
          if (px && py && monitor.rect.contains(*px, *py)) return respond(to_json(monitor));
        }
        respond(Json(nullptr));
      });
  add("cursor_position",
      [](const CallContext& context, const Json&, const shell::Responder& respond) {
        auto position = context.shell.cursor_position();
        // An unknown position is an error, not the null the monitor commands give when they find
        // nothing.
        if (!position) return respond(fail("The cursor position is not available."));
        respond(to_json(*position));
      });
}

}  // namespace plumora::bridge
