#include "window_state/window_state_keeper.hpp"

#include <variant>

#include "window_state/state_file.hpp"
#include "window_state/window_sync.hpp"

namespace plumora::window_state {

void WindowStateKeeper::setup(app::HostContext& context) {
  shell_ = &context.shell;
  if (context.data_dir) {
    file_path_ = *context.data_dir / kStateFileName;
    // A missing, unreadable or malformed file means nothing is saved; that is not reported.
    if (auto loaded = read_state_file(*file_path_)) {
      std::lock_guard lock(table_mutex_);
      table_ = std::move(*loaded);
    }
  } else {
    file_path_ = std::unexpected(context.data_dir.error());
  }
  context.save_window_state = [this](std::uint32_t bits) -> Result<void> {
    auto flags = WindowStateFlags::from_bits(bits);
    if (!flags) return std::unexpected(flags.error());
    return save_all(*flags);
  };
  register_window_state_commands(context.bridge, *this);
}

void WindowStateKeeper::on_window_created(shell::Window& window) {
  std::lock_guard restoring(restore_lock_);
  std::lock_guard lock(table_mutex_);
  // A failed restore leaves the window as its creator made it.
  (void)restore_locked(window, WindowStateFlags::all());
  const auto& record = table_.try_emplace(window.label()).first->second;
  following_.insert_or_assign(window.label(), Following{.maximized_move = record.maximized});
}

Result<void> WindowStateKeeper::restore(shell::Window& window, WindowStateFlags flags) {
  std::lock_guard restoring(restore_lock_);
  std::lock_guard lock(table_mutex_);
  return restore_locked(window, flags);
}

Result<void> WindowStateKeeper::restore_locked(shell::Window& window, WindowStateFlags flags) {
  const auto saved = table_.find(window.label());
  if (saved != table_.end() && !saved->second.is_default()) {
    return apply_record(window, saved->second, shell_->monitors(), flags);
  }
  // Nothing saved: what the window is now becomes its record.
  WindowStateRecord current;
  if (auto read = refresh_record(window, current, flags); !read) return read;
  table_.insert_or_assign(window.label(), current);
  if (flags.has(WindowStateFlags::VISIBLE)) {
    if (auto shown = window.show(); !shown) return shown;
    if (auto focused = window.set_focus(); !focused) return focused;
  }
  return {};
}

void WindowStateKeeper::on_window_event(shell::Window& window, const shell::WindowEvent& event) {
  if (std::holds_alternative<shell::CloseRequested>(event)) {
    std::lock_guard lock(table_mutex_);
    // The record keeps what it had when the refresh fails; the close goes on either way.
    (void)refresh_record(window, table_[window.label()], WindowStateFlags::all());
    // A window being taken down still reports moves (an unmapped window answers with where it
    // was last asked to be); they are not the user's.
    following_[window.label()].closing = true;
  } else if (const auto* resized = std::get_if<shell::Resized>(&event)) {
    on_resized(window, resized->size);
  } else if (const auto* moved = std::get_if<shell::Moved>(&event)) {
    on_moved(window, moved->position);
  }
}

void WindowStateKeeper::on_resized(shell::Window& window, shell::PhysicalSize size) {
  // Resizes caused by the restore itself are not the user's.
  if (restore_lock_.is_held()) return;
  const bool maximized = counts_as_maximized(window);
  // A minimized or full-screen window keeps the size of its normal state.
  if (window.is_minimized().value_or(false) || window.is_fullscreen().value_or(false)) return;
  std::lock_guard lock(table_mutex_);
  auto record = table_.find(window.label());
  if (record == table_.end() || maximized || is_closing(window.label())) return;
  record->second.width = size.width;
  record->second.height = size.height;
}

void WindowStateKeeper::on_moved(shell::Window& window, shell::PhysicalPosition position) {
  if (restore_lock_.is_held()) return;
  // Going full screen moves the window to the monitor's corner; that is no position to return to.
  if (window.is_minimized().value_or(false) || window.is_fullscreen().value_or(false)) return;
  const bool maximized = window.is_maximized().value_or(false);
  std::lock_guard lock(table_mutex_);
  auto found = table_.find(window.label());
  if (found == table_.end() || is_closing(window.label())) return;
  WindowStateRecord& record = found->second;
  // The window manager reports a restored window where the restore put it; that is no move and
  // must not overwrite the position the window had before it was maximized.
  if (record.x == position.x && record.y == position.y) return;
  // Also while maximized, so that prev_x and prev_y keep the position from before. Going into
  // the maximized frame may be reported as more than one move (the toolkit drops its frame
  // before the window manager moves the window); only the first one is the move away from the
  // position to keep.
  Following& following = following_[window.label()];
  if (!(maximized && following.maximized_move)) {
    record.prev_x = record.x;
    record.prev_y = record.y;
  }
  following.maximized_move = maximized;
  record.x = position.x;
  record.y = position.y;
}

bool WindowStateKeeper::is_closing(std::string_view label) const {
  const auto found = following_.find(label);
  return found != following_.end() && found->second.closing;
}

Result<void> WindowStateKeeper::save_all(WindowStateFlags flags) {
  std::lock_guard lock(table_mutex_);
  for (auto& [label, record] : table_) {
    if (is_closing(label)) continue;
    if (shell::Window* window = shell_->find_window(label); window != nullptr) {
      if (auto refreshed = refresh_record(*window, record, flags); !refreshed) return refreshed;
    }
  }
  if (!file_path_) return std::unexpected(file_path_.error());
  return write_state_file(*file_path_, table_);
}

void WindowStateKeeper::on_exit() {
  // Nothing is reported at exit.
  (void)save_all(WindowStateFlags::all());
}

std::optional<WindowStateRecord> WindowStateKeeper::record(std::string_view label) const {
  std::lock_guard lock(table_mutex_);
  const auto found = table_.find(label);
  if (found == table_.end()) return std::nullopt;
  return found->second;
}

}  // namespace plumora::window_state
