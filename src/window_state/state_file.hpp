#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/data_dir.hpp"
#include "core/result.hpp"
#include "window_state/window_state_record.hpp"

namespace plumora::window_state {

inline constexpr std::string_view kStateFileName = kWindowStateFileName;

// Reads the file's text: one object of window labels, each with all ten record members of their
// types (in any order), within kMaxDataFileBytes and kMaxJsonDepth. Anything else fails as a
// whole.
Result<WindowStateTable> parse_state_file(std::string_view text);

// Two-space indentation, one member per line, the record's members in their fixed order, no
// newline after the last brace.
std::string format_state_file(const WindowStateTable& table);

Result<WindowStateTable> read_state_file(const std::filesystem::path& path);
Result<void> write_state_file(const std::filesystem::path& path, const WindowStateTable& table);

}  // namespace plumora::window_state
