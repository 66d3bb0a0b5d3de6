/*
 * A forward-only state machine for closing a window; repeated or late events change nothing.
 */
#include "shell/close_sequence.hpp"

namespace plumora::shell {

CloseState next_close_state(CloseState from, CloseEvent event) {
  switch (event) {
    case CloseEvent::close_requested:
      return from == CloseState::open ? CloseState::closing : from;
    case CloseEvent::page_closed:
      return from == CloseState::open || from == CloseState::closing ? CloseState::unloading : from;
    case CloseEvent::window_destroyed:
      return CloseState::destroyed;
  }
  return from;
}

// False means no change, as for a second close request.
bool CloseSequence::advance(CloseEvent event) {
  const CloseState to = next_close_state(state_, event);
  if (to == state_) return false;
  state_ = to;
  return true;
}

// Relies on the declaration order of CloseState. Open to destroyed retires too; unloading to
// destroyed does not, so a window retires once.
bool retires(CloseState from, CloseState to) {
  return from < CloseState::unloading && to >= CloseState::unloading;
}

}  // namespace plumora::shell
