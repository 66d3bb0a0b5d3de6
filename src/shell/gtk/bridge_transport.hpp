#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

class GtkAppWindow;

// Carries the bridge between one window's page and the host: the bootstrap script every
// document starts with, the page's messages up to the application (as their JSON text with the
// sender's origin) with a one-shot reply each, and events down to the page's listeners.
class BridgeTransport {
 public:
  explicit BridgeTransport(GtkAppWindow& window);
  BridgeTransport(const BridgeTransport&) = delete;
  BridgeTransport& operator=(const BridgeTransport&) = delete;

  // For the web view: it runs the bootstrap script and takes the page's messages.
  WebKitUserContentManager* content_manager() const { return content_manager_.get(); }
  // Starts listening; once the window's web view exists.
  void connect_messages();
  // Hands an event to the page's listener `handler_id`.
  void deliver(WebKitWebView* view, std::uint64_t handler_id, const std::string& event_json);

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer self);

  GtkAppWindow& window_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  SignalConnection connection_;
};

}  // namespace plumora::shell::gtk
