#include "store/store_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_descriptor.hpp"
#include "core/text.hpp"

namespace plumora::store {

namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

}  // namespace

Result<std::string> serialize_store(const Json& entries) {
  try {
    return entries.dump(2);
  } catch (const Json::exception& error) {
    return fail(concat("Failed to serialize store. ", error.what()));
  }
}

Result<Json> read_store_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(system_text(errno));
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  Json parsed = Json::parse(bytes, nullptr, false);
  if (parsed.is_discarded()) return fail("The store file does not hold valid JSON.");
  if (!parsed.is_object()) return fail("The store file does not hold a JSON object.");
  return parsed;
}

}  // namespace plumora::store
