/*
 * Answers WebKit's requests for the application's scheme out of a page table held in memory.
 * Registration moves the table to the heap and hands it to the web context; handle_request() then
 * gets it back as user data, cuts the origin off the URI, looks up the rest and passes the outcome
 * to finish(), which builds the response.
 */
#include "shell/gtk/scheme_handler.hpp"

#include <memory>
#include <string>

#include "core/app_scheme.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace plumora::shell::gtk {

namespace {

struct SchemeData {
  PageSource pages;
};

void finish(WebKitURISchemeRequest* request, int status, std::string body,
            std::string_view content_type) {
  // The length goes to WebKit along with the stream. g_bytes_new copies the body, so the stream
  // does not depend on this function's local string.
  const auto size = static_cast<gint64>(body.size());
  GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kAppOrigin);
  // Everything after the origin, query included, must name a table entry exactly.
  std::string path;
  if (uri.starts_with(prefix)) path = uri.substr(prefix.size());
  // A URI outside the origin is looked up as an empty path. An empty source becomes a failed
  // result here, so it ends in the same 404 as an unknown path.
  auto served = data->pages ? data->pages(path) : fail("no pages");
  if (!served) {
    finish(request, 404, "Not found", "text/plain");
    return;
  }
  finish(request, 200, std::move(served->body), served->content_type);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, PageSource pages) {
  auto data = std::make_unique<SchemeData>(SchemeData{std::move(pages)});
  // release() gives the data up to the context, whose destroy callback wraps it in a unique_ptr
  // again to delete it. Until then handle_request() may use the raw pointer.
  webkit_web_context_register_uri_scheme(
      context, std::string(kAppScheme).c_str(), handle_request, data.release(),
      [](gpointer pointer) { std::unique_ptr<SchemeData>(static_cast<SchemeData*>(pointer)); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());
}

}  // namespace plumora::shell::gtk
