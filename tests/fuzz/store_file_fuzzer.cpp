// Any bytes as a store file: reading never crashes, and what it reads is written back in the
// store's format and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fakes/temp_dir.hpp"
#include "store/store_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const plumora::testing::TempDir folder;
  const auto path = folder.path / "store.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const auto read = plumora::store::read_store_file(path);
  if (!read) return 0;
  const auto text = plumora::store::serialize_store(*read);
  if (!text) std::abort();  // parsed text is UTF-8, so it always serialises
  std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
  const auto again = plumora::store::read_store_file(path);
  if (!again || *again != *read) std::abort();
  return 0;
}
