#include "shell/main_thread_reply.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace plumora::shell {

namespace {

// Takes `deliver` and its answer to the main thread: the posted task becomes their only owner,
// so both are used and released there. Swapping, unlike moving, leaves no copy behind in every
// standard library.
void post_answer(Shell& shell, ReplyDelivery& deliver, Result<Json> result) {
  struct Answer {
    ReplyDelivery deliver;
    Result<Json> result;
  };
  auto answer = std::make_shared<Answer>(Answer{{}, std::move(result)});
  answer->deliver.swap(deliver);
  shell.post_to_main([answer = std::move(answer)] { answer->deliver(answer->result); });
}

// Shared by every copy of one call's responder.
class ReplySlot {
 public:
  ReplySlot(Shell& shell, ReplyDelivery deliver) : shell_(shell), deliver_(std::move(deliver)) {}
  ~ReplySlot() {
    if (deliver_) post_answer(shell_, deliver_, fail("The host dropped this call."));
  }
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  void answer(Result<Json> result) {
    ReplyDelivery deliver;
    {
      std::lock_guard lock(mutex_);
      deliver.swap(deliver_);
    }
    if (deliver) post_answer(shell_, deliver, std::move(result));
  }

 private:
  Shell& shell_;
  std::mutex mutex_;
  ReplyDelivery deliver_;  // empty once answered
};

}  // namespace

Responder make_main_thread_responder(Shell& shell, ReplyDelivery deliver) {
  auto slot = std::make_shared<ReplySlot>(shell, std::move(deliver));
  return [slot = std::move(slot)](Result<Json> result) { slot->answer(std::move(result)); };
}

}  // namespace plumora::shell
