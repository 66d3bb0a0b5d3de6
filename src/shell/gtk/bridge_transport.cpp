#include "shell/gtk/bridge_transport.hpp"

#include <memory>

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/gtk_app_window.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/main_thread_reply.hpp"

namespace plumora::shell::gtk {

namespace {

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Result<Json>& result) {
  if (result) {
    // Text that is not UTF-8 (a file name) is sent with replacement characters.
    const std::string json = result->dump(-1, ' ', false, Json::error_handler_t::replace);
    auto value = adopt(jsc_value_new_from_json(context, json.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    GCharPtr text(g_utf8_make_valid(result.error().text.c_str(), -1));
    webkit_script_message_reply_return_error_message(reply, text.get());
  }
}

// Holds a pending reply until the host answers; it is answered and released on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  explicit PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

}  // namespace

BridgeTransport::BridgeTransport(GtkAppWindow& window)
    : window_(window), content_manager_(adopt(webkit_user_content_manager_new())) {
  const std::string bootstrap = bridge_bootstrap_script(window.label());
  auto script =
      webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_.get(), kBridgeHandlerName, nullptr);
}

void BridgeTransport::connect_messages() {
  connection_ = connect(content_manager_.get(),
                        concat("script-message-with-reply-received::", kBridgeHandlerName).c_str(),
                        on_script_message, this);
}

void BridgeTransport::deliver(WebKitWebView* view, std::uint64_t handler_id,
                              const std::string& event_json) {
  const std::string script = bridge_delivery_script(handler_id, event_json);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

gboolean BridgeTransport::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                            WebKitScriptMessageReply* reply, gpointer self) {
  GtkAppWindow& window = static_cast<BridgeTransport*>(self)->window_;
  GtkShell& shell = window.shell();
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  const Responder respond =
      make_main_thread_responder(shell, [pending = std::move(pending)](const Result<Json>& result) {
        reply_with(pending->reply, pending->context.get(), result);
      });
  // Nothing a page sends may end the process: every fault becomes the call's error reply.
  try {
    GCharPtr json(jsc_value_to_json(value, 0));
    if (!json) {
      // An object that holds itself, say: the conversion left an exception in the page's context.
      jsc_context_clear_exception(jsc_value_get_context(value));
      respond(fail("A bridge message must be a value JSON can express."));
      return TRUE;
    }
    // The sender is the committed document: a message its unload handler sends arrives after
    // the view has started loading the next address, but before that one commits.
    shell.observer().on_view_message(
        window, ViewMessage{.text = json.get(), .origin = shell.origin_of(window.committed_uri())},
        respond);
  } catch (const std::exception& error) {
    log_line(concat("a bridge message failed: ", error.what()));
    respond(fail(concat("The bridge message failed: ", error.what())));
  } catch (...) {
    log_line("a bridge message failed");
    respond(fail("The bridge message failed."));
  }
  return TRUE;
}

}  // namespace plumora::shell::gtk
