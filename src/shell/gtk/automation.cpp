/*
 * Lets a WebDriver session identify the application and obtain its main view. Enabling allows
 * automation on the context and connects a handler; when a session starts, that handler gives it
 * the name and version and connects the request for a view.
 */
#include "shell/gtk/automation.hpp"

#include <charconv>
#include <memory>
#include <vector>

namespace plumora::shell::gtk {

namespace {

struct AutomationData {
  std::string name;
  std::string version;
  std::function<WebKitWebView*()> main_view;
};

// The view is looked up at each request, so the session gets whatever `main_view` returns at that
// moment.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  return static_cast<AutomationData*>(user_data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer user_data) {
  auto* data = static_cast<AutomationData*>(user_data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, data->name.c_str());
  std::vector<guint64> parts;
  // `<=` lets an empty last part count too. Parts without leading digits stay 0, and text after
  // the digits is ignored: "1.4.2-rc" gives 1, 4, 2.
  for (std::size_t start = 0; start <= data->version.size();) {
    const auto end = std::min(data->version.find('.', start), data->version.size());
    guint64 value = 0;
    std::from_chars(data->version.data() + start, data->version.data() + end, value);
    parts.push_back(value);
    start = end + 1;
  }
  // WebKit takes exactly three numbers: "2.1" becomes 2, 1, 0, and a fourth part is dropped.
  parts.resize(3, 0);
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session only borrows `data`; the context's signal connection owns it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void enable_automation(WebKitWebContext* context, const std::string& name,
                       const std::string& version, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto data = std::make_unique<AutomationData>(AutomationData{name, version, std::move(main_view)});
  // The connection takes over the released data, and its destroy notifier deletes it when the
  // closure goes.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), data.release(),
      +[](gpointer pointer, GClosure*) {
        std::unique_ptr<AutomationData>(static_cast<AutomationData*>(pointer));
      },
      GConnectFlags(0));
}

}  // namespace plumora::shell::gtk
