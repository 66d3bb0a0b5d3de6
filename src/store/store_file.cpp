#include "store/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/text.hpp"

namespace plumora::store {

namespace {

std::string system_text(int error) {
  return std::system_category().message(error);
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and answers errno of a failed close, else 0.
  int close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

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

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  const auto folder = path.parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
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

}  // namespace plumora::store
