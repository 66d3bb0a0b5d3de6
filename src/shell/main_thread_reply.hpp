#pragma once

#include <functional>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace plumora::shell {

// Hands a view call's reply to the main thread.
using ReplyDelivery = std::function<void(const Result<Json>& result)>;

// The responder of one view call, safe to pass to any thread. Only its first answer counts. The
// answer is handed to `deliver` on the main thread, and `deliver` (with everything it holds: the
// web engine's reply object, the page's script context) is released there too, never on the
// thread that answered. A call whose responder is dropped unanswered is answered with an error.
Responder make_main_thread_responder(Shell& shell, ReplyDelivery deliver);

}  // namespace plumora::shell
