#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_window.hpp"
#include "shell/shell.hpp"

namespace plumora::testing {

// A shell without a display: windows are FakeWindows, posted tasks wait until run_posted().
class FakeShell : public shell::ShellBackend {
 public:
  std::vector<shell::Monitor> monitor_list{{{{0, 0}, {1920, 1080}}, 1.0}};
  std::vector<std::string> log;  // "create:<label>", "menu", "exit:<status>", "run"
  std::optional<int> exit_status;
  std::optional<shell::MenuBar> menu;
  std::optional<std::string> create_failure;
  std::optional<std::string> menu_failure;
  shell::ShellObserver* observer = nullptr;
  // What run() does once the loop "starts": by default, report ready and exit.
  std::function<void(FakeShell&)> on_run = [](FakeShell& shell) {
    shell.observer->on_ready();
    shell.observer->on_exit();
  };

  FakeWindow& add_window(const std::string& label) {
    windows_[label] = std::make_unique<FakeWindow>(label);
    return *windows_[label];
  }
  FakeWindow* fake(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  void remove_window(const std::string& label) { windows_.erase(label); }

  shell::Window* find_window(std::string_view label) override { return fake(std::string(label)); }
  std::vector<shell::Window*> windows() override {
    std::vector<shell::Window*> list;
    for (auto& [label, window] : windows_) list.push_back(window.get());
    return list;
  }
  Result<shell::Window*> create_window(const shell::WindowOptions& options) override {
    log.push_back("create:" + options.label);
    if (create_failure) return fail(*create_failure);
    created_options.push_back(options);
    auto& window = add_window(options.label);
    if (observer != nullptr) observer->on_window_created(window);
    return &window;
  }
  std::vector<shell::Monitor> monitors() const override { return monitor_list; }
  std::optional<shell::PhysicalPosition> cursor_position() const override {
    return shell::PhysicalPosition{10, 20};
  }
  Result<void> set_menu(const shell::MenuBar& bar) override {
    log.emplace_back("menu");
    if (menu_failure) return fail(*menu_failure);
    menu = bar;
    return {};
  }
  void exit(int status) override {
    log.push_back("exit:" + std::to_string(status));
    exit_status = status;
  }
  // Safe from any thread, like the real shell's; like it, keeps no copy with the caller.
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(posted_mutex_);
    posted_.emplace_back().swap(task);
  }
  Result<int> run(shell::ShellObserver& shell_observer) override {
    log.emplace_back("run");
    observer = &shell_observer;
    on_run(*this);
    return exit_status.value_or(0);
  }

  // Runs the tasks posted so far (and those they post), as the main loop would.
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(posted_mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }

  std::vector<shell::WindowOptions> created_options;

 private:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace plumora::testing
