#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/host_service.hpp"
#include "core/result.hpp"
#include "window_state/restore_lock.hpp"
#include "window_state/window_state_flags.hpp"
#include "window_state/window_state_record.hpp"

namespace plumora::window_state {

// Remembers every window's geometry between runs: loads ".window-state.json" at set-up, restores
// each window as it is created, follows its moves and resizes, and writes the file at exit.
class WindowStateKeeper final : public app::HostService {
 public:
  std::string_view name() const override { return "window-state"; }
  void setup(app::HostContext& context) override;
  void on_window_created(shell::Window& window) override;
  void on_window_event(shell::Window& window, const shell::WindowEvent& event) override;
  void on_exit() override;

  // Refreshes the records of the open windows and writes the file.
  Result<void> save_all(WindowStateFlags flags);
  // Applies the saved state of an open window; without a saved one, records its current state.
  Result<void> restore(shell::Window& window, WindowStateFlags flags);

  std::optional<WindowStateRecord> record(std::string_view label) const;
  // Where the file lives; an error when the data folder is unknown.
  const Result<std::filesystem::path>& file_path() const { return file_path_; }

 private:
  Result<void> restore_locked(shell::Window& window, WindowStateFlags flags);
  void on_resized(shell::Window& window, shell::PhysicalSize size);
  void on_moved(shell::Window& window, shell::PhysicalPosition position);
  bool is_closing(std::string_view label) const;  // under the table lock

  shell::Shell* shell_ = nullptr;
  Result<std::filesystem::path> file_path_ = fail("The window-state keeper is not set up.");
  mutable std::mutex table_mutex_;
  WindowStateTable table_;
  // What the event rules remember about a live window besides its record.
  struct Following {
    // Its close was requested: the record keeps what it had then.
    bool closing = false;
    // The last move was reported while the window was maximized, so x and y hold a maximized
    // frame and prev_x and prev_y the position from before.
    bool maximized_move = false;
  };
  std::map<std::string, Following, std::less<>> following_;
  RestoreLock restore_lock_;
};

// The keeper's bridge operations (window_state_commands.cpp): "plugin:window-state|filename",
// "|restore_state" (`label`, `flags`) and "|save_window_state" (`flags`).
void register_window_state_commands(bridge::Bridge& bridge, WindowStateKeeper& keeper);

}  // namespace plumora::window_state
