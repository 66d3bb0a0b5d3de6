/*
 * Writes a file by filling a temporary one in the same folder and renaming it over the target. The
 * steps must keep their order: write, flush, close, rename, then flush the folder. Once the
 * temporary file exists, a failure up to and including the rename tries to remove it and leaves
 * the target as it was.
 */
#include "window_state/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/text.hpp"

namespace plumora::window_state {

namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path, int error) {
  return concat(what, " ", path.string(), ": ", std::strerror(error));
}

// Closes a descriptor on every path out of the writer.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes early so the result can be checked; fd_ becomes -1 so the destructor does not close the
  // number again, which could by then belong to another file.
  int release_and_close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view content, const std::filesystem::path& path) {
  while (!content.empty()) {
    // write may take fewer bytes than asked: of 10 bytes it may take 6, and the next round offers
    // the remaining 4.
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error("Failed to write", path, errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A name no other writer of this process or another one uses at the same time.
std::filesystem::path temporary_beside(const std::filesystem::path& folder,
                                       const std::filesystem::path& path) {
  // The process id separates processes and the counter separates calls within one, giving names
  // such as .a.json.4120.0.tmp.
  static std::atomic<unsigned> counter{0};
  return folder / concat(".", path.filename().string(), ".", static_cast<long>(::getpid()), ".",
                         counter.fetch_add(1), ".tmp");
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  const auto folder_path = path.parent_path().empty() ? "." : path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder_path, error);
  if (error) {
    return fail(concat("Failed to create ", folder_path.string(), ": ", error.message()));
  }

  const auto temporary = temporary_beside(folder_path, path);
  // O_EXCL makes an existing file of that name an error instead of writing into it.
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) return fail(os_error("Failed to create", temporary, errno));
  const auto discard = [&temporary](Error failure) -> Result<void> {
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(failure));
  };
  if (auto written = write_all(file.get(), content, temporary); !written) {
    return discard(written.error());
  }
  // Flushed before the rename, so the final name does not point at data that is not on disk yet.
  // The error text is built before discard runs, as unlink may change errno.
  if (::fsync(file.get()) != 0) return discard({os_error("Failed to flush", temporary, errno)});
  if (file.release_and_close() != 0) {
    return discard({os_error("Failed to close", temporary, errno)});
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return discard({os_error("Failed to replace", path, errno)});
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  if (Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.get() >= 0) {
    ::fsync(folder.get());
  }
  return {};
}

}  // namespace plumora::window_state
