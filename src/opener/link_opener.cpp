#include "opener/link_opener.hpp"

#include "opener/link_rule.hpp"

namespace plumora::opener {

void LinkOpener::setup(app::HostContext& context) {
  context.set_link_handler([this](const shell::LinkActivation& link) { return handle_link(link); });
}

Result<void> LinkOpener::open_url(std::string_view url) {
  if (!has_openable_scheme(url)) return fail("Only http, https, mailto and tel URLs are opened.");
  return opener_.open_url(url);
}

bool LinkOpener::handle_link(const shell::LinkActivation& link) {
  if (!opens_externally(link)) return false;
  (void)open_url(link.url);  // a desktop without a handler shows nothing; the click is still taken
  return true;
}

}  // namespace plumora::opener
