// The settings store: values under string keys, kept until saved. The game itself stores
// integers; text values serve the platform (the device identifier, the player's id).
// SettingsStore keeps them in memory (tests); FileSettingsStore also keeps them in a file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class SettingsStore {
public:
    SettingsStore() = default;
    virtual ~SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    [[nodiscard]] bool HasKey(std::string_view key) const;
    // The integer under key; fallback when the key is missing or holds text.
    [[nodiscard]] int GetInt(std::string_view key, int fallback = 0) const;
    void SetInt(std::string_view key, int value);
    [[nodiscard]] std::optional<std::string> GetString(std::string_view key) const;
    void SetString(std::string_view key, std::string value);
    void DeleteKey(std::string_view key);

    // Writes the values out now. In memory this only counts the saves.
    virtual void Save() { ++saveCount_; }
    [[nodiscard]] int saveCount() const { return saveCount_; }

protected:
    using Value = std::variant<int, std::string>;
    std::map<std::string, Value, std::less<>> values_;

private:
    int saveCount_ = 0;
};

using MemorySettingsStore = SettingsStore;

// One line a value: "i" or "s", a tab, the key, a tab, the value; tabs, newlines and
// backslashes inside keys and texts are escaped. Saved to a temporary file that is then
// renamed over the old one, so a crash leaves the old file or the new, never half of one.
class FileSettingsStore final : public SettingsStore {
public:
    // Reads the file; a missing or unreadable file starts empty, with a log line.
    explicit FileSettingsStore(std::filesystem::path path);
    void Save() override;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // $XDG_CONFIG_HOME/sicbo/settings, or ~/.config/sicbo/settings.
    static std::filesystem::path DefaultPath();

private:
    void Load();
    std::filesystem::path path_;
};

}  // namespace engine
