/*
 * Runs the whole start-up sequence with replaceable parts and records the order of its steps. The
 * configuration is built on a separate thread, then the backend is made from it, then commands and
 * services are registered, and finally the fake's run callback plays the event loop by calling
 * ready and exit on its observer. Services, hook and factories write to one log in the harness,
 * and a test breaks a single part to see which fatal message comes out.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

#include "fakes/fake_shell.hpp"

namespace plumora::app {
namespace {

using testing::FakeShell;

// Thrown by the fatal callback to leave start_application without ending the process. It must be
// raised on the thread that called start_application, since an exception escaping another thread
// would terminate the test program.
struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records what the application does to it, in order.
class RecordingService : public HostService {
 public:
  RecordingService(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  std::string_view name() const override { return name_; }
  void setup(HostContext&) override { log_.push_back("setup:" + name_); }
  void on_window_created(shell::Window& window) override {
    log_.push_back("created:" + name_ + ":" + window.label());
  }
  void on_exit() override { log_.push_back("exit:" + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// The parts capture the harness by address, so it has to outlive the run and must not be moved.
struct Harness {
  std::vector<std::string> log;
  FakeShell* shell = nullptr;  // valid while the application runs
  std::vector<shell::WindowOptions> created;
  std::thread::id config_thread;
  std::size_t config_stack = 0;

  StartupParts parts() {
    return StartupParts{
        .make_services =
            [this] {
              std::vector<std::unique_ptr<HostService>> services;
              // This order shows up again in the expected log: set-up, window creation and exit
              // each visit the services as opener, store, window-state.
              for (const char* name : {"opener", "store", "window-state"}) {
                services.push_back(std::make_unique<RecordingService>(name, log));
              }
              return services;
            },
        .commands = {[this](bridge::Bridge&) { log.emplace_back("commands"); }},
        .setup_hook = [this](HostContext&) -> Result<void> {
          log.emplace_back("hook");
          return {};
        },
        .thread_runner = posix_thread_runner(),
        .build_config =
            [this] {
              config_thread = std::this_thread::get_id();
              pthread_attr_t attr;
              // Fills attr with the attributes the calling thread really has, a GNU extension; the
              // size read below is therefore the one in effect, not the one asked for.
              pthread_getattr_np(pthread_self(), &attr);
              pthread_attr_getstacksize(&attr, &config_stack);
              pthread_attr_destroy(&attr);
              // Appended from the configuration thread without a lock; the next entry, "backend",
              // belongs to a step that needs the finished configuration.
              log.emplace_back("config");
              AppConfig config = build_app_config(false);
              return config;
            },
        .make_backend =
            [this](const AppConfig&) {
              log.emplace_back("backend");
              auto backend = std::make_unique<FakeShell>();
              // Taken before ownership leaves with the return value, so that tests can still reach
              // the shell.
              shell = backend.get();
              backend->on_run = [this](FakeShell& fake) {
                log.emplace_back("loop");
                fake.observer->on_ready();
                // Copied only after on_ready has returned. That is why "create:main" stands after
                // "hook" in the expected log, although the services had already been told of the
                // window before the hook ran.
                for (const auto& entry : fake.log) {
                  if (entry.starts_with("create:")) log.push_back(entry);
                }
                // Kept as a copy because the backend does not outlive start_application.
                created = fake.created_options;
                // Triggers the services' exit calls, the last entries of the log.
                fake.observer->on_exit();
              };
              return backend;
            },
        .fatal = [](const std::string& message) { throw Fatal(message); },
    };
  }
};

TEST(Startup, RunsItsStepsInTheFixedOrder) {
  Harness harness;
  EXPECT_EQ(start_application(harness.parts()), 0);
  EXPECT_EQ(harness.log, (std::vector<std::string>{
                             "config", "backend", "commands", "setup:opener", "setup:store",
                             "setup:window-state", "loop", "created:opener:main",
                             "created:store:main", "created:window-state:main", "hook",
                             "create:main", "exit:opener", "exit:store", "exit:window-state"}));
}

TEST(Startup, AssemblesTheConfigurationOnOneThreadWithAnEightMebibyteStack) {
  Harness harness;
  start_application(harness.parts());
  EXPECT_NE(harness.config_thread, std::this_thread::get_id());
  // 8 << 20 is 8388608 bytes.
  EXPECT_EQ(harness.config_stack, std::size_t{8} << 20);
}

TEST(Startup, CreatesTheMainWindowFromTheConfiguration) {
  Harness harness;
  start_application(harness.parts());
  // Start-up creates the main window alone, and front() below needs it to exist.
  ASSERT_EQ(harness.created.size(), 1u);
  const auto& main = harness.created.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Plumora");
  EXPECT_EQ(main.width, 1024);
  EXPECT_EQ(main.height, 768);
  // The main window draws under its title bar, unlike the settings window.
  EXPECT_TRUE(main.overlay_titlebar);
  EXPECT_FALSE(main.centered);
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
}

TEST(Startup, FatalFailuresEndStartUpWithTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(StartupParts&, Harness&)> break_it;
    const char* message;
    bool hook_runs;
  };
  const Case cases[] = {
      {"no start-up thread",
       [](StartupParts& parts, Harness&) {
         parts.thread_runner = [](std::size_t, std::function<void()>) -> Result<void> {
           return fail(kStartupThreadError);
         };
       },
       "unable to create thread with 8MiB stack", false},
      {"configuration throws",
       [](StartupParts& parts, Harness&) {
         // Thrown on the configuration thread; its text must still arrive in the fatal message,
         // behind the prefix that names the step.
         parts.build_config = []() -> AppConfig { throw std::runtime_error("no icons"); };
       },
       "failed to assemble the application configuration: no icons", false},
      {"window creation fails",
       [](StartupParts& parts, Harness& harness) {
         // The harness's own factory is copied out before the member is replaced; calling the
         // member from the new lambda would recurse.
         auto make = parts.make_backend;
         parts.make_backend = [make, &harness](const AppConfig& config) {
           auto backend = make(config);
           // harness.shell is set inside the wrapped factory, so the failure can only be planted
           // after that call.
           harness.shell->create_failure = "no display";
           return backend;
         };
       },
       "Failed to setup app: no display", false},
      {"start-up hook fails",
       [](StartupParts& parts, Harness&) {
         parts.setup_hook = [](HostContext&) -> Result<void> { return fail("menu refused"); };
       },
       "Failed to setup app: error encountered during setup hook: menu refused", true},
  };
  for (const auto& c : cases) {
    // A fresh harness for each row keeps one failure's log and shell out of the next.
    Harness harness;
    auto parts = harness.parts();
    c.break_it(parts, harness);
    try {
      start_application(std::move(parts));
      // Reached only when start_application returns normally, which is itself a failure in these
      // cases.
      ADD_FAILURE() << c.name << ": no fatal failure";
    } catch (const Fatal& fatal) {
      EXPECT_EQ(std::string(fatal.what()), c.message) << c.name;
    }
    // The count covers the harness's own hook. The first three failures come before the hook's
    // turn, and the last row replaces it with one that does not log, so zero holds in each case.
    EXPECT_EQ(std::ranges::count(harness.log, std::string("hook")), 0) << c.name;
  }
}

}  // namespace
}  // namespace plumora::app
