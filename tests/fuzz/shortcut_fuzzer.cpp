// Any text as a menu shortcut: parsing never crashes, and what it answers is a GTK accelerator
// of modifiers in angle brackets followed by one key name.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "menu/shortcut.hpp"

namespace {

bool is_accelerator(std::string_view accel) {
  while (accel.starts_with('<')) {
    const auto close = accel.find('>');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : accel.substr(1, close - 1)) {
      if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    accel.remove_prefix(close + 1);
  }
  if (accel.empty()) return false;
  for (char c : accel) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto accel = plumora::menu::parse_shortcut({reinterpret_cast<const char*>(data), size});
  if (accel && !is_accelerator(*accel)) std::abort();
  return 0;
}
