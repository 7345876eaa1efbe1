// The settings store: values under string keys, kept until saved. The game itself stores
// integers; text values serve the platform (the device identifier, the player's id).
// SettingsStore keeps them in memory (tests); FileSettingsStore also keeps them in a file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

    // What the player must be told about the stored values (a damaged file, a failed
    // save), as sentences, oldest first; taking them empties the list.
    [[nodiscard]] std::vector<std::string> TakeProblems() { return std::exchange(problems_, {}); }

protected:
    using Value = std::variant<int, std::string>;
    std::map<std::string, Value, std::less<>> values_;
    // Once while it stays untaken: a save that keeps failing is one thing to tell.
    void ReportProblem(std::string text);

private:
    int saveCount_ = 0;
    std::vector<std::string> problems_;
};

using MemorySettingsStore = SettingsStore;

// One line a value: "i" or "s", a tab, the key, a tab, the value; tabs, newlines and
// backslashes inside keys and texts are escaped. Saved to a temporary file that is then
// renamed over the old one, so a crash leaves the old file or the new, never half of one.
// A damaged line costs that line only: the rest is read (the player's id among it), and the
// file is copied aside, to "settings.damaged" or the first free "settings.damaged.N", before
// a save can replace it. A file that cannot be copied aside is never saved over.
class FileSettingsStore final : public SettingsStore {
public:
    // Reads the file; a missing file starts empty, with a log line.
    explicit FileSettingsStore(std::filesystem::path path);
    void Save() override;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // $XDG_CONFIG_HOME/sicbo/settings, or ~/.config/sicbo/settings.
    static std::filesystem::path DefaultPath();

private:
    void Load();
    // Copies the damaged file to a name no earlier copy holds and tells the player where;
    // on failure, says why.
    [[nodiscard]] std::optional<std::string> KeepDamagedCopy();
    std::filesystem::path path_;
    bool damaged_ = false;  // the file on disk holds what this store could not read
    std::filesystem::path keptCopy_;
};

}  // namespace engine
