#include "shell/close_sequence.hpp"

#include <gtest/gtest.h>

namespace plumora::shell {
namespace {

using enum CloseState;
using enum CloseEvent;

TEST(CloseSequence, StatesOnlyAdvance) {
  struct Case {
    CloseState from;
    CloseEvent event;
    CloseState to;
    bool retires;  // the application hears of the window's end at this step
  };
  const Case cases[] = {
      {open, close_requested, closing, false},
      // The page closed itself: it counts as requested, and its unload starts at once.
      {open, page_closed, unloading, true},
      // Destroyed without a close (the application ending).
      {open, window_destroyed, destroyed, true},
      // A second close request while the page decides is ignored; it cannot reopen the window.
      {closing, close_requested, closing, false},
      {closing, page_closed, unloading, true},
      // The page never answered: the fallback timer destroys the window.
      {closing, window_destroyed, destroyed, true},
      {unloading, close_requested, unloading, false},
      {unloading, page_closed, unloading, false},
      // The blank page has loaded; the application was told when the unload began.
      {unloading, window_destroyed, destroyed, false},
      {destroyed, close_requested, destroyed, false},
      {destroyed, page_closed, destroyed, false},
      {destroyed, window_destroyed, destroyed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "from " << static_cast<int>(c.from) << " on " << static_cast<int>(c.event));
    EXPECT_EQ(next_close_state(c.from, c.event), c.to);
    EXPECT_EQ(retires(c.from, c.to), c.retires);
  }
}

TEST(CloseSequence, OnlyOpenWindowsArePresented) {
  // Show All and a second launch walk the same states: a window hidden while its page unloads
  // must not come back, nor one whose page is deciding whether to close.
  CloseSequence sequence;
  EXPECT_TRUE(sequence.is_presentable());
  EXPECT_FALSE(sequence.is_closing());

  EXPECT_TRUE(sequence.advance(close_requested));
  EXPECT_FALSE(sequence.is_presentable());
  EXPECT_TRUE(sequence.is_closing());
  EXPECT_FALSE(sequence.is_retired());
  EXPECT_FALSE(sequence.advance(close_requested));

  EXPECT_TRUE(sequence.advance(page_closed));
  EXPECT_FALSE(sequence.is_presentable());
  EXPECT_TRUE(sequence.is_retired());
  EXPECT_FALSE(sequence.is_destroyed());

  EXPECT_TRUE(sequence.advance(window_destroyed));
  EXPECT_FALSE(sequence.is_presentable());
  EXPECT_TRUE(sequence.is_destroyed());
  EXPECT_FALSE(sequence.advance(window_destroyed));
}

}  // namespace
}  // namespace plumora::shell
