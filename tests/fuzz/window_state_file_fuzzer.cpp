// Any text as the window-state file: reading never crashes, and a table it accepts is written
// in the file's format and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_state/state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plumora::window_state;
  const auto table = parse_state_file({reinterpret_cast<const char*>(data), size});
  if (!table) return 0;
  const auto again = parse_state_file(format_state_file(*table));
  if (!again || *again != *table) std::abort();
  return 0;
}
