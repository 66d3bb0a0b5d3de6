#pragma once

#include <string>

namespace plumora::shell {

// How a window is created. Sizes are logical points; the shell scales them.
struct WindowOptions {
  std::string label;
  std::string page;  // document path inside the front end, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool centered = false;  // false: the window manager places the window
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  // The page reaches the window's top edge; the window buttons float over it.
  bool overlay_titlebar = false;
  // The label of the window this one belongs to while that is open: it stays above that window
  // and comes forward with it. Empty: a window of its own.
  std::string transient_for;
};

// Whether the window may be zoomed (maximized) or put in full screen: only a window that may
// grow; a fixed-size window keeps its size.
inline bool may_zoom(const WindowOptions& options) {
  return options.maximizable && options.resizable;
}

}  // namespace plumora::shell
