/*
 * Builds the JavaScript text for both ends of the bridge: the object a document starts with, and
 * the calls that later reach its registered callbacks by number.
 */
#include "shell/gtk/bridge_script.hpp"

#include <cstdint>

#include "core/json.hpp"

namespace plumora::shell::gtk {

std::string bridge_bootstrap_script(std::string_view window_label) {
  // Dumping as JSON adds the quotes and escapes, so a label such as a"b stays one string literal.
  const std::string label = Json(std::string(window_label)).dump();
  return R"JS((() => {
  const handler = window.webkit.messageHandlers.plumora;
  const callbacks = new Map();
  let nextCallback = 1;
  Object.defineProperty(window, '__PLUMORA_INTERNALS__', {
    value: Object.freeze({
      windowLabel: )JS" +
         label + R"JS(,
      invoke: (cmd, args) => handler.postMessage({ cmd, args: args ?? {} }),
      registerCallback: (fn) => {
        const id = nextCallback++;
        callbacks.set(id, fn);
        return id;
      },
      unregisterCallback: (id) => callbacks.delete(id),
      deliver: (id, event) => {
        const fn = callbacks.get(id);
        if (fn) fn(event);
      },
    }),
  });
})();)JS";
}

// `event_json` is pasted in unquoted as an argument, so it must be valid JSON: 7 and {"a":1} end
// in deliver(7,{"a":1}). The guard skips documents without the bridge object, and `deliver`
// ignores unknown ids.
std::string bridge_delivery_script(std::uint64_t handler_id, std::string_view event_json) {
  return "window.__PLUMORA_INTERNALS__&&window.__PLUMORA_INTERNALS__.deliver(" +
         std::to_string(handler_id) + "," + std::string(event_json) + ");";
}

}  // namespace plumora::shell::gtk
