#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace plumora {

// What the host keeps in the data folder besides the views' stores: the window-state file and
// the web engine's storage and cache folders. No view may open them as a store.
inline constexpr std::string_view kWindowStateFileName = ".window-state.json";
inline constexpr std::string_view kWebDataFolderName = "webkit";
inline constexpr std::string_view kWebCacheFolderName = "webkit-cache";

// Reads one environment variable; injectable so tests need not touch the process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

EnvLookup process_env();

// The per-user data folder of the application: $XDG_DATA_HOME/<id>, or ~/.local/share/<id>.
// Fails when neither XDG_DATA_HOME nor a home directory can be found.
Result<std::filesystem::path> app_data_dir(std::string_view app_id, const EnvLookup& env);

}  // namespace plumora
