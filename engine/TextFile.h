// Small text-file helpers shared by the stores that keep one record a line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Tabs, line breaks and backslashes as \t, \n, \r and \\, so a field fits on one line.
[[nodiscard]] std::string EscapeField(std::string_view text);
// The reverse; none for an unknown or unfinished escape.
[[nodiscard]] std::optional<std::string> UnescapeField(std::string_view text);

// The tab-separated fields of a line, still escaped.
[[nodiscard]] std::vector<std::string_view> SplitTabs(std::string_view line);

// Writes to a temporary file beside path, flushes it to disk and renames it over path, so
// readers see the old file or the new, never half of one. On failure, says why.
// A private file is readable by its owner alone.
[[nodiscard]] std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path,
                                                             std::string_view data,
                                                             bool privateFile = false);

// $XDG_<kind>_HOME (when absolute), else ~/<fallback>, then "sicbo".
[[nodiscard]] std::filesystem::path UserDirectory(const char* xdgVariable, const char* homeFallback);

}  // namespace engine
