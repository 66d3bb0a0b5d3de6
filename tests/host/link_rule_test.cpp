/*
 * Checks which link clicks leave the program for the desktop and which stay with the page. The
 * first test feeds click descriptions to the pure rule opens_externally. The second drives
 * LinkOpener over a recording desktop, so that what was really passed on can be compared with what
 * the calls returned.
 */
#include "opener/link_rule.hpp"

#include <gtest/gtest.h>

#include "opener/link_opener.hpp"

namespace plumora::opener {
namespace {

using shell::LinkActivation;

TEST(LinkRule, DecidesWhichClicksGoToTheDesktop) {
  struct Case {
    const char* name;
    LinkActivation link;
    bool external;
  };
  // Both helpers leave the button at its default, which counts as an ordinary click; 0 would not,
  // as the case for a non-mouse click shows.
  const auto link = [](const char* url) { return LinkActivation{.url = url}; };
  const auto blank = [](const char* url) { return LinkActivation{.url = url, .new_window = true}; };
  // A link needs an allowed scheme, the ordinary button, and a reason to leave: a new window, ctrl
  // or shift. Super or alt overrides that reason, so super with new_window stays inside. Scheme
  // case does not matter, but the whole scheme must match: https-evil is not https.
  const Case cases[] = {
      {"plain click on a same-window link", link("https://a.example/"), false},
      {"_blank link", blank("https://a.example/"), true},
      {"http _blank", blank("http://a.example/"), true},
      {"mailto _blank", blank("mailto:someone@a.example"), true},
      {"tel _blank", blank("tel:+123"), true},
      {"scheme in capitals", blank("HTTPS://a.example/"), true},
      {"ctrl-click", {.url = "https://a.example/", .ctrl = true}, true},
      {"shift-click", {.url = "https://a.example/", .shift = true}, true},
      {"super (command) held",
       {.url = "https://a.example/", .super = true, .new_window = true},
       false},
      {"alt (option) held", {.url = "https://a.example/", .alt = true, .new_window = true}, false},
      {"middle button", {.url = "https://a.example/", .button = 2, .new_window = true}, false},
      {"secondary button", {.url = "https://a.example/", .button = 3, .ctrl = true}, false},
      {"not a mouse click", {.url = "https://a.example/", .button = 0, .new_window = true}, false},
      {"file scheme", blank("file:///etc/passwd"), false},
      {"javascript scheme", blank("javascript:alert(1)"), false},
      {"data scheme", blank("data:text/html,hi"), false},
      {"app scheme", blank("plumora://app/index.html"), false},
      {"ftp scheme", {.url = "ftp://a.example/", .ctrl = true}, false},
      {"no scheme", blank("a.example/page"), false},
      {"scheme-like prefix", blank("https-evil://x"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_externally(c.link), c.external) << c.name;
}

class RecordingOpener : public shell::Opener {
 public:
  std::vector<std::string> opened;
  // Always succeeds, so a failure seen through LinkOpener comes from its own rule. The text is
  // copied because a string_view does not own it.
  Result<void> open_url(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
};

TEST(LinkOpener, OpensOnlyUrlsOfTheAllowedSchemes) {
  RecordingOpener desktop;
  LinkOpener opener(desktop);
  EXPECT_TRUE(opener.open_url("https://a.example/"));
  EXPECT_TRUE(opener.open_url("mailto:x@a.example?subject=Hi"));
  EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
  EXPECT_FALSE(opener.open_url("/usr/bin/xterm"));
  EXPECT_TRUE(opener.handle_link({.url = "https://b.example/", .new_window = true}));
  // The scheme is allowed, so it is the plain same-window click that makes this return false.
  EXPECT_FALSE(opener.handle_link({.url = "https://c.example/"}));
  // The exact list shows that the refused addresses never reached the desktop and that the others
  // arrived once each, unchanged and in order.
  EXPECT_EQ(desktop.opened,
            (std::vector<std::string>{"https://a.example/", "mailto:x@a.example?subject=Hi",
                                      "https://b.example/"}));
}

}  // namespace
}  // namespace plumora::opener
