/*
 * Provides an in-memory window for tests: queries read public fields, and changes write them and
 * leave a trace in a log. Nearly all queries pass through get and the fallible changes through
 * change, so setting failure makes them all return that error. A test can set fields directly to
 * arrange a state, which logs nothing and runs no callback, then read fields, log and deliveries
 * to see what the code under test did.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/window.hpp"

namespace plumora::testing {

// A window whose state is plain fields; every change is also logged for order checks.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  // State, in physical pixels.
  shell::PhysicalSize size{2048, 1536};
  // Serves as both inner and outer position, as size does for both sizes: this window has no frame
  // that would set them apart.
  shell::PhysicalPosition position{0, 0};
  double scale = 1.0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool visible = false;
  bool decorated = true;
  bool resizable = true;
  bool focused = false;
  bool buttons_visible = true;
  std::string window_title = "Plumora";
  // When set, every query and change fails with this text.
  std::optional<std::string> failure;

  std::vector<std::string> log;
  // Events sent to the view, as handler number and JSON text in order of sending. They are kept
  // apart from log and are recorded even while failure is set.
  std::vector<std::pair<std::uint64_t, std::string>> deliveries;
  // Runs after every successful change, with its name: lets a test report window events from
  // inside a change, as a platform may.
  std::function<void(const std::string& change)> after_change;

  const std::string& label() const override { return label_; }
  Result<shell::PhysicalSize> inner_size() const override { return get(size); }
  Result<shell::PhysicalSize> outer_size() const override { return get(size); }
  Result<shell::PhysicalPosition> inner_position() const override { return get(position); }
  Result<shell::PhysicalPosition> outer_position() const override { return get(position); }
  Result<double> scale_factor() const override { return get(scale); }
  Result<bool> is_maximized() const override { return get(maximized); }
  Result<bool> is_minimized() const override { return get(minimized); }
  Result<bool> is_fullscreen() const override { return get(fullscreen); }
  Result<bool> is_visible() const override { return get(visible); }
  Result<bool> is_decorated() const override { return get(decorated); }
  Result<bool> is_resizable() const override { return get(resizable); }
  // Follows resizable, so clearing that one field also makes the window report that it cannot be
  // maximized.
  Result<bool> is_maximizable() const override { return get(resizable); }
  Result<bool> is_minimizable() const override { return get(true); }
  Result<bool> is_closable() const override { return get(true); }
  Result<bool> is_focused() const override { return get(focused); }
  Result<std::string> title() const override { return get(window_title); }

  Result<void> set_decorated(bool value) override {
    return change("set_decorated", [&] { decorated = value; });
  }
  Result<void> set_outer_position(shell::PhysicalPosition value) override {
    return change("set_outer_position", [&] { position = value; });
  }
  Result<void> set_inner_size(shell::PhysicalSize value) override {
    return change("set_inner_size", [&] { size = value; });
  }
  Result<void> maximize() override {
    // Only the flag changes; size and position keep their values, so a test that needs the larger
    // size must set it itself.
    return change("maximize", [&] { maximized = true; });
  }
  Result<void> toggle_maximize() override {
    return change("toggle_maximize", [&] { maximized = !maximized; });
  }
  Result<void> set_fullscreen(bool value) override {
    return change("set_fullscreen", [&] { fullscreen = value; });
  }
  Result<void> show() override {
    return change("show", [&] { visible = true; });
  }
  Result<void> set_focus() override {
    return change("set_focus", [&] { focused = true; });
  }
  Result<void> start_dragging(const shell::PointerPress&) override {
    return change("start_dragging", [] {});
  }
  Result<void> close() override {
    // Only logged: visible stays as it was and the object lives on until its owner removes it.
    return change("close", [] {});
  }
  // Returns nothing, so it cannot report failure: it ignores that field, and it does not run
  // after_change either. The log entry carries the value.
  void set_window_buttons_visible(bool value) override {
    buttons_visible = value;
    log.push_back(value ? "buttons:shown" : "buttons:hidden");
  }
  void deliver_to_view(std::uint64_t handler, const std::string& event_json) override {
    deliveries.emplace_back(handler, event_json);
  }

 private:
  template <class T>
  Result<T> get(T value) const {
    if (failure) return fail(*failure);
    return value;
  }
  // Shared path of the fallible changes. On failure nothing is applied, logged or reported.
  // Otherwise the order is state, log, callback, so after_change already sees the new value and
  // its log entry. A change made inside the callback comes back through here and is logged after
  // the outer one; a callback that changes the window each time it runs would therefore recurse
  // without end.
  template <class F>
  Result<void> change(const char* name, F apply) {
    if (failure) return fail(*failure);
    apply();
    log.emplace_back(name);
    if (after_change) after_change(name);
    return {};
  }

  std::string label_;
};

}  // namespace plumora::testing
