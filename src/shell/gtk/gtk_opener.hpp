#pragma once

#include "shell/opener.hpp"

namespace plumora::shell::gtk {

// Opens URLs with g_app_info_launch_default_for_uri: the desktop's default handler, no shell.
class GtkOpener final : public Opener {
 public:
  Result<void> open_url(std::string_view url) override;
};

}  // namespace plumora::shell::gtk
