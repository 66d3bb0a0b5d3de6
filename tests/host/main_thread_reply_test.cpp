#include "shell/main_thread_reply.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "fakes/bridge_rig.hpp"
#include "fakes/fake_shell.hpp"

namespace plumora::bridge {
namespace {

using testing::FakeShell;

// Stands in for the web engine's reply object: records the threads it is answered and released
// on.
struct ReplyProbe {
  std::vector<Result<Json>> answers;
  std::vector<std::thread::id> answered_on;
  std::thread::id released_on;
};

class HeldReply {
 public:
  explicit HeldReply(ReplyProbe& probe) : probe_(probe) {}
  ~HeldReply() { probe_.released_on = std::this_thread::get_id(); }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  void answer(const Result<Json>& result) {
    probe_.answers.push_back(result);
    probe_.answered_on.push_back(std::this_thread::get_id());
  }

 private:
  ReplyProbe& probe_;
};

shell::Responder responder_for(FakeShell& shell, ReplyProbe& probe) {
  auto held = std::make_shared<HeldReply>(probe);
  return make_main_thread_responder(
      shell, [held = std::move(held)](const Result<Json>& result) { held->answer(result); });
}

TEST(MainThreadReply, IsAnsweredOnceAndReleasedOnTheMainThreadWhoeverAnswers) {
  const auto main_thread = std::this_thread::get_id();
  struct Case {
    const char* name;
    int answers_from_worker;  // how often a worker thread answers
    std::vector<Json> expected;
  };
  const Case cases[] = {
      {"answered by a worker", 1, {Json("first")}},
      {"answered twice", 2, {Json("first")}},
      {"dropped unanswered by a worker", 0, {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    ReplyProbe probe;
    std::thread worker([respond = responder_for(shell, probe), &c]() mutable {
      for (int i = 0; i < c.answers_from_worker; ++i) respond(Json(i == 0 ? "first" : "second"));
      respond = nullptr;  // the worker lets go of its responder before the main thread runs
    });
    worker.join();
    EXPECT_TRUE(probe.answers.empty()) << c.name;  // nothing happened off the main thread
    shell.run_posted();
    ASSERT_EQ(probe.answers.size(), 1u) << c.name;
    if (c.expected.empty()) {
      EXPECT_EQ(probe.answers[0].error().text, "The host dropped this call.") << c.name;
    } else {
      EXPECT_EQ(probe.answers[0], c.expected[0]) << c.name;
    }
    EXPECT_EQ(probe.answered_on, std::vector{main_thread}) << c.name;
    EXPECT_EQ(probe.released_on, main_thread) << c.name;
  }
}

// A store operation runs on a worker thread; its window may close before it answers.
TEST(MainThreadReply, AStoreAnswerArrivesSafelyAfterTheCallersWindowClosed) {
  testing::BridgeRig rig;
  ReplyProbe probe;
  rig.bridge.dispatch(rig.config,
                      {"plugin:store|load", {{"path", "s.json"}}, std::string(kAppOrigin)},
                      responder_for(rig.shell, probe));
  rig.shell.remove_window("config");  // closed while the worker runs
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (probe.answers.empty() && std::chrono::steady_clock::now() < deadline) {
    rig.shell.run_posted();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(probe.answers.size(), 1u);
  EXPECT_EQ(probe.answers[0], Json(1));
  EXPECT_EQ(probe.answered_on, std::vector{std::this_thread::get_id()});
  EXPECT_EQ(probe.released_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace plumora::bridge
