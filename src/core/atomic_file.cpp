#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "core/file_descriptor.hpp"
#include "core/text.hpp"

namespace plumora {

namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A name no other writer uses: hidden, beside the target, unique per process and write.
std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
  static std::atomic<std::uint64_t> counter{0};
  return path.parent_path() / concat(".", path.filename().string(), ".tmp-", ::getpid(), "-",
                                     counter.fetch_add(1, std::memory_order_relaxed));
}

// Opens a new temporary file; it takes the mode of the file it will replace, when there is one.
Result<std::pair<FileDescriptor, std::filesystem::path>> create_temporary(
    const std::filesystem::path& path) {
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto temporary = temporary_path_for(path);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return fail(system_text(errno));
    }
    if (replaces) (void)::fchmod(fd.get(), existing.st_mode & 07777);
    return std::pair{std::move(fd), std::move(temporary)};
  }
  return fail(system_text(EEXIST));
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  const auto folder = path.parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  // A folder that is a file is "Not a directory", as the system itself says; some standard
  // libraries answer with mkdir's "File exists" instead.
  if (std::error_code kind;
      error == std::errc::file_exists &&
      std::filesystem::status(folder, kind).type() != std::filesystem::file_type::directory &&
      !kind) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) return fail(error.message());

  auto created = create_temporary(path);
  if (!created) return std::unexpected(created.error());
  auto& [fd, temporary] = *created;
  const auto discard = [&temporary](int failure) {
    ::unlink(temporary.c_str());
    return fail(system_text(failure));
  };
  if (int failure = write_all(fd.get(), contents); failure != 0) return discard(failure);
  // The new bytes must be on disk before the rename makes them the file.
  if (::fsync(fd.get()) != 0) return discard(errno);
  if (int failure = fd.close(); failure != 0) return discard(failure);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(errno);

  // Make the rename itself durable; a folder that cannot be synced still holds the new file.
  FileDescriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
  return {};
}

}  // namespace plumora
