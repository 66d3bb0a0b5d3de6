/*
 * Reads a file in chunks of up to 16 KiB, stopping at its end or one byte past the limit.
 */
#include "core/bounded_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/file_descriptor.hpp"

namespace plumora {

Result<std::string> read_file_at_most(const std::filesystem::path& path, std::size_t limit) {
  const auto failure = [](int error) { return fail(std::system_category().message(error)); };
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return failure(errno);
  std::string bytes;
  char buffer[16384];
  while (bytes.size() <= limit) {
    // With a limit of 20000, a full first read of 16384 leaves 3617 to ask for, 20001 in all.
    // Short reads just go round again.
    const ssize_t got = ::read(fd.get(), buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace plumora
