#pragma once

#include <memory>

#include "app/host_service.hpp"
#include "shell/opener.hpp"

namespace plumora::opener {

// The first host service: opens URLs with the desktop's default handler, and takes over
// link clicks that the link rule sends outside the application.
class LinkOpener final : public app::HostService {
 public:
  explicit LinkOpener(shell::Opener& opener) : opener_(opener) {}

  std::string_view name() const override { return "opener"; }
  void setup(app::HostContext& context) override;

  // Opens `url` when its scheme is one the desktop may handle; anything else is refused.
  Result<void> open_url(std::string_view url);
  // Applies the link rule; true when the link was handed to the desktop.
  bool handle_link(const shell::LinkActivation& link);

 private:
  shell::Opener& opener_;
};

}  // namespace plumora::opener
