/*
 * Assembles the explanation page as one HTML string, with the style sheet embedded. The reason's
 * wording comes from user_text, and the inserted texts pass through escape_html before they join
 * the fixed markup. The Reload control is an ordinary link, so it works although the page runs no
 * script.
 */
#include "recovery/recovery_page.hpp"

#include "core/text.hpp"
#include "recovery/termination_text.hpp"

namespace plumora::recovery {

namespace {

// Text for an HTML attribute or element.
std::string escape_html(std::string_view text) {
  // Works in a single pass over the input, so the ampersands it writes are not escaped again. An
  // entity already present in the text is escaped too and shows literally. UTF-8 sequences pass
  // through unchanged, as none of their bytes equals one of the five characters.
  std::string out;
  // Only a lower bound: each replacement is longer than the character it stands for, and the
  // string grows as needed.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Light and dark like the rest of the application; room at the top for the window buttons.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; --bg: #f4f4f4; --card: #ffffff; --text: #222222;
  --muted: #666666; --border: #dddddd; --accent: #007acc; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #111111; --card: #272727; --text: #eeeeee; --muted: #aaaaaa; --border: #3a3a3a;
    --accent: #0078d4; } }
html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center; background: var(--bg);
  color: var(--text); font: 14px/1.5 system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI",
  Roboto, Oxygen, Ubuntu, Cantarell, "Open Sans", "Helvetica Neue", sans-serif; }
main { max-width: 26rem; margin: 3rem 1.5rem 1.5rem; padding: 1.75rem 2rem; background: var(--card);
  border: 1px solid var(--border); border-radius: 12px; box-shadow: 0 4px 18px rgba(0,0,0,.12); }
h1 { margin: 0 0 .75rem; font-size: 1.2rem; }
p { margin: 0 0 .75rem; }
.note { color: var(--muted); font-size: .9rem; }
a#reload { display: inline-block; margin-top: .5rem; padding: .5rem 1.4rem; border-radius: 6px;
  background: var(--accent); color: #ffffff; font-weight: 600; text-decoration: none; }
a#reload:focus-visible { outline: 2px solid var(--text); outline-offset: 2px; }
)";

}  // namespace

// The style-src exception in the policy is what lets the embedded style sheet apply under
// default-src 'none'. `reload_url` lands inside a double-quoted attribute, so its quotes must be
// escaped or they would end the href early. `deaths` is a number and needs no escaping; 3 reads "3
// times". The heading, message and note have near twins in explanation(), so a change of wording
// belongs in both places.
std::string recovery_page_html(shell::ViewTermination reason, int deaths,
                               std::string_view reload_url) {
  return concat(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n",
      "<title>Plumora</title>\n<style>", kStyle, "</style>\n</head>\n<body>\n<main>\n",
      "<h1>This window stopped working</h1>\n", "<p>The part of Plumora that draws this window ",
      escape_html(user_text(reason)), " ", deaths,
      " times within a minute, so it was not started again.</p>\n",
      "<p class=\"note\">Your settings and window positions are safe. If this keeps happening, "
      "quitting and restarting Plumora may help.</p>\n",
      "<a id=\"reload\" href=\"", escape_html(reload_url),
      "\">Reload</a>\n</main>\n</body>\n</html>\n");
}

}  // namespace plumora::recovery
