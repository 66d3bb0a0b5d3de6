#pragma once

namespace plumora::shell {

// Where a window is on its way from open to gone. The states only ever advance.
enum class CloseState {
  open,
  // A close was asked for; the page may still object (beforeunload) and the window shows.
  closing,
  // Gone for the application (a new window may take its label); its page is being replaced by a
  // blank one so that its unload handlers run, the window already hidden.
  unloading,
  // The toolkit's window is destroyed: nothing of it runs any more.
  destroyed,
};

// What moves a window along.
enum class CloseEvent {
  // The close button, Ctrl+W, the menu or the window manager asked the page to close.
  close_requested,
  // The page agreed to close, or closed itself.
  page_closed,
  // The toolkit destroyed the window (its page unloaded, the fallback timer, the application
  // ending).
  window_destroyed,
};

// The state `event` leads to from `from`; an event that does not apply leaves the state as is.
// A page that closes itself counts as a close request too.
CloseState next_close_state(CloseState from, CloseEvent event);

// One window's close sequence.
class CloseSequence {
 public:
  // Whether `event` moved the window on.
  bool advance(CloseEvent event);

  CloseState state() const { return state_; }
  // A close has been asked for (or has happened).
  bool is_closing() const { return state_ != CloseState::open; }
  // The application has been told the window is gone.
  bool is_retired() const { return state_ >= CloseState::unloading; }
  bool is_destroyed() const { return state_ == CloseState::destroyed; }
  // Show All and a second launch bring only open windows forward: presenting a closing window
  // would show again one that is hidden while its page unloads.
  bool is_presentable() const { return state_ == CloseState::open; }

 private:
  CloseState state_ = CloseState::open;
};

// Whether the step from `from` to `to` retires the window (tells the application it is gone).
bool retires(CloseState from, CloseState to);

}  // namespace plumora::shell
