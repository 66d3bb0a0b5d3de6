/*
 * Works out the per-user data folder as a path, without creating it. Variables are read through
 * the EnvLookup passed in, and the password database is asked only when HOME gives nothing.
 */
#include "core/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace plumora {

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a closing zero byte, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

namespace {

std::optional<std::filesystem::path> home_dir(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != '\0') {
    // The entry lives in storage that later lookups may overwrite, so the path takes a copy.
    return std::filesystem::path(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> app_data_dir(std::string_view app_id, const EnvLookup& env) {
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / app_id;
  }
  auto home = home_dir(env);
  if (!home) return fail("The home directory could not be determined.");
  return *home / ".local" / "share" / app_id;
}

}  // namespace plumora
