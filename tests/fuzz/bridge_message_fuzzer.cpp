// A page's raw messages, one per line, through the host's message reader and the whole bridge:
// events, the store service on a temporary folder, the window-state keeper and the window
// commands over fake windows. Every message must be answered, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fakes/bridge_rig.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kMostMessages = 8;
  plumora::testing::BridgeRig rig;
  plumora::testing::FakeWindow* senders[] = {&rig.main, &rig.config, &rig.other};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int sent = 0; sent < kMostMessages && !input.empty(); ++sent) {
    const auto end = input.find('\n');
    const std::string_view message = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const auto reply = rig.send(*senders[sent % 3], message);
    if (!reply && reply.error().text == "no answer within 10 s") std::abort();
  }
  return 0;
}
