/*
 * Translates a written shortcut into the accelerator syntax GTK parses. parse_shortcut splits the
 * text on "+", maps every token but the last through modifier and the last through key_name, then
 * joins the results. One unknown token rejects the whole shortcut, so a partly understood one
 * never yields a different key combination.
 */
#include "menu/shortcut.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace plumora::menu {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Matches without regard to case. "CmdOrCtrl" gives <Primary>, whereas a bare "Cmd" gives <Super>,
// so the two are different keys.
std::optional<std::string_view> modifier(std::string_view token) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
      {"cmdorctrl", "<Primary>"},
      {"commandorcontrol", "<Primary>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
      {"super", "<Super>"},
      {"meta", "<Meta>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"shift", "<Shift>"},
  }};
  const std::string name = lower(token);
  for (const auto& [spelling, accel] : kModifiers) {
    if (spelling == name) return accel;
  }
  return std::nullopt;
}

// The GDK key name of a key token; only names GTK is sure to accept.
std::optional<std::string> key_name(std::string_view token) {
  // Single characters are settled here: letters and digits stand for themselves in lower case,
  // punctuation needs its GDK name, and the rest is refused.
  if (token.size() == 1) {
    const auto c = static_cast<unsigned char>(token.front());
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static constexpr std::array<std::pair<char, std::string_view>, 12> kPunctuation{{
        {',', "comma"},
        {'.', "period"},
        {'/', "slash"},
        {';', "semicolon"},
        {'\'', "apostrophe"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'\\', "backslash"},
        {'-', "minus"},
        {'=', "equal"},
        {'`', "grave"},
        {'+', "plus"},
    }};
    for (const auto& [character, name] : kPunctuation) {
      if (character == token.front()) return std::string(name);
    }
    return std::nullopt;
  }
  // The left side must be lower case, since it is compared with the lowered token; the right side
  // keeps the exact case of the GDK name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNamed{{
      {"plus", "plus"},     {"space", "space"},         {"tab", "Tab"},
      {"enter", "Return"},  {"return", "Return"},       {"esc", "Escape"},
      {"escape", "Escape"}, {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"del", "Delete"},    {"insert", "Insert"},       {"home", "Home"},
      {"end", "End"},       {"pageup", "Page_Up"},      {"pagedown", "Page_Down"},
      {"up", "Up"},         {"down", "Down"},           {"left", "Left"},
      {"right", "Right"},   {"minus", "minus"},
  }};
  const std::string name = lower(token);
  for (const auto& [spelling, gdk] : kNamed) {
    if (spelling == name) return std::string(gdk);
  }
  // Function keys F1 to F24.
  if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // At most two digits reach std::stoi, so it can neither throw nor overflow. "f12" gives "F12",
    // while "f0", "f05" and "f25" are refused.
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24 && name[1] != '0') return concat("F", number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_shortcut(std::string_view shortcut) {
  // Split on "+"; a "+" right after a separator is the plus key itself ("Ctrl++").
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // The bound includes size() so that a trailing separator still yields an empty last token:
  // "Ctrl+" becomes "Ctrl" and "", which is rejected below.
  while (start <= shortcut.size()) {
    std::size_t end = shortcut.find('+', start);
    // For "Ctrl++" the second search starts at 5 and finds the "+" at 5, the last character, so
    // the tokens are "Ctrl" and "+".
    if (end == start && start < shortcut.size() && start + 1 == shortcut.size()) {
      end = std::string_view::npos;  // a final "+" is the key
    }
    if (end == std::string_view::npos) {
      tokens.push_back(shortcut.substr(start));
      break;
    }
    tokens.push_back(shortcut.substr(start, end - start));
    start = end + 1;
  }
  if (tokens.empty() || tokens.back().empty()) return std::nullopt;

  std::string accelerator;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto accel = modifier(tokens[i]);
    if (!accel) return std::nullopt;
    // A repeated modifier is added once: "Ctrl+Control+A" gives "<Control>a". The angle brackets
    // keep one name from matching inside another.
    if (accelerator.find(*accel) == std::string::npos) accelerator.append(*accel);
  }
  auto key = key_name(tokens.back());
  if (!key) return std::nullopt;
  accelerator.append(*key);
  return accelerator;
}

}  // namespace plumora::menu
