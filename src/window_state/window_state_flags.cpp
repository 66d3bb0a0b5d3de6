/*
 * Accepts a number as flags only if it sets no bit outside ALL_BITS; zero is accepted.
 */
#include "window_state/window_state_flags.hpp"

#include "core/text.hpp"

namespace plumora::window_state {

Result<WindowStateFlags> WindowStateFlags::from_bits(std::uint32_t bits) {
  if ((bits & ~ALL_BITS) != 0) return fail(concat("Invalid state flags bits: ", bits));
  return WindowStateFlags(bits);
}

}  // namespace plumora::window_state
