#pragma once

namespace plumora::shell {

// The app's own light/dark choice. kSystem follows the desktop's preference.
enum class ThemePreference { kSystem, kLight, kDark };

}  // namespace plumora::shell
