#pragma once

#include <string>

namespace plumora::shell {

// A click on a link in a page, as the web view reports it.
struct LinkActivation {
  std::string url;
  int button = 1;  // 1: primary
  bool ctrl = false;
  bool shift = false;
  bool alt = false;         // Option on a Mac keyboard
  bool super = false;       // Command on a Mac keyboard
  bool new_window = false;  // the link's target is "_blank"
};

}  // namespace plumora::shell
