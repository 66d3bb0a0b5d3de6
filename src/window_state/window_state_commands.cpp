/*
 * Registers the bridge commands that name the state file, restore one window and save the window
 * states. Each handler checks the arguments it uses, calls the keeper where needed and answers
 * before it returns. The restore and save handlers hold a reference to the keeper, which must
 * outlive them.
 */
#include "bridge/args.hpp"
#include "bridge/bridge.hpp"
#include "core/text.hpp"
#include "window_state/state_file.hpp"
#include "window_state/window_state_keeper.hpp"  // declares register_window_state_commands

namespace plumora::window_state {

namespace {

// Two checks in a row: the argument must be readable as a 32-bit number, then from_bits refuses
// unknown bits.
Result<WindowStateFlags> read_flags(std::string_view command, const Json& args) {
  auto bits = bridge::Args(command, args).require_u32("flags");
  if (!bits) return std::unexpected(bits.error());
  return WindowStateFlags::from_bits(*bits);
}

void answer(const shell::Responder& respond, const Result<void>& result) {
  // Returning here ends the function after the error, so exactly one reply is sent.
  if (!result) return respond(std::unexpected(result.error()));
  respond(Json(nullptr));
}

}  // namespace

void register_window_state_commands(bridge::Bridge& bridge, WindowStateKeeper& keeper) {
  bridge.add_service_command("plugin:window-state|filename",
                             [](const bridge::CallContext&, const Json&, shell::Responder respond) {
                               respond(Json(std::string(kStateFileName)));
                             });
  bridge.add_service_command(
      "plugin:window-state|restore_state",
      [&keeper](const bridge::CallContext& context, const Json& args, shell::Responder respond) {
        auto label = bridge::Args("restore_state", args).require_string("label");
        if (!label) return respond(std::unexpected(label.error()));
        auto flags = read_flags("restore_state", args);
        if (!flags) return respond(std::unexpected(flags.error()));
        // The label comes from the caller and may name no existing window, so null is answered as
        // an ordinary error.
        shell::Window* window = context.shell.find_window(*label);
        if (window == nullptr) return respond(fail(concat("Window not found: ", *label)));
        answer(respond, keeper.restore(*window, *flags));
      });
  bridge.add_service_command(
      "plugin:window-state|save_window_state",
      [&keeper](const bridge::CallContext&, const Json& args, shell::Responder respond) {
        auto flags = read_flags("save_window_state", args);
        if (!flags) return respond(std::unexpected(flags.error()));
        answer(respond, keeper.save_all(*flags));
      });
}

}  // namespace plumora::window_state
