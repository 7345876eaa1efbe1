/*
 * Values live in an ordered map of integers and texts, which the file store fills once on
 * construction and writes out whole on each Save. Loading skips lines it cannot parse and sets
 * damaged_, meaning the disk still holds something the map lacks. Making a copy clears that flag,
 * and while it stays set Save tries the copy again and gives up rather than write. Failures go to
 * the log, and to the player through the list of problems.
 */
#include "engine/SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/TextFile.h"

namespace engine {

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int SettingsStore::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // A text under the key gives a null pointer here, so a mismatched type yields the fallback
    // instead of an exception.
    if (const int* value = std::get_if<int>(&it->second)) return *value;
    return fallback;
}

void SettingsStore::SetInt(std::string_view key, int value) {
    // Replaces the type along with the value: a text stored under this key is gone afterwards.
    values_.insert_or_assign(std::string(key), value);
}

std::optional<std::string> SettingsStore::GetString(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const std::string* value = std::get_if<std::string>(&it->second)) return *value;
    return std::nullopt;
}

void SettingsStore::SetString(std::string_view key, std::string value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

void SettingsStore::ReportProblem(std::string text) {
    // The search covers only untaken problems, so the same text can be reported again after
    // TakeProblems.
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end())
        problems_.push_back(std::move(text));
}

FileSettingsStore::FileSettingsStore(std::filesystem::path path) : path_(std::move(path)) { Load(); }

std::filesystem::path FileSettingsStore::DefaultPath() {
    return UserDirectory("XDG_CONFIG_HOME", ".config") / "settings";
}

void FileSettingsStore::Load() {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        Log::Info("settings: no file at " + path_.string() + ", starting empty");
        return;
    }
    std::ifstream in;
    // A directory or other special file is not opened, so the closed stream leads into the
    // unreadable case below.
    if (std::filesystem::is_regular_file(path_, error)) in.open(path_, std::ios::binary);
    if (!in.is_open() || !in) {
        // Set before the copy is tried, because KeepDamagedCopy clears it on success; after a
        // failure it stays set and holds back Save.
        damaged_ = true;
        Log::Warning("settings: cannot read " + path_.string() + ", starting empty");
        if (auto why = KeepDamagedCopy()) {
            ReportProblem("The settings at " + path_.string() +
                          " could not be read,\nand no copy could be kept: " + *why);
        }
        return;
    }
    std::string line;
    int lineNumber = 0;
    std::vector<int> badLines;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) continue;
        // The fields are views into line, usable only until the next getline. Tabs inside a key or
        // text are escaped, so an intact line splits into exactly three.
        std::vector<std::string_view> fields = SplitTabs(line);
        std::optional<std::string> key, text;
        if (fields.size() == 3) {
            key = UnescapeField(fields[1]);
            text = UnescapeField(fields[2]);
        }
        bool ok = key && text;
        if (ok && fields[0] == "i") {
            int value = 0;
            auto [end, code] = std::from_chars(text->data(), text->data() + text->size(), value);
            // The number must fill the whole field: "12x" stops at the x and is refused, as are an
            // empty field, a leading space or plus, and a value outside int.
            ok = code == std::errc() && end == text->data() + text->size();
            // When a key appears on two lines, the later one wins.
            if (ok) values_.insert_or_assign(*key, value);
        } else if (ok && fields[0] == "s") {
            values_.insert_or_assign(*key, *text);
        } else {
            ok = false;
        }
        if (!ok) badLines.push_back(lineNumber);
    }
    if (badLines.empty()) return;
    damaged_ = true;
    std::string where = "line " + std::to_string(badLines.front());
    if (badLines.size() > 1) where += " and " + std::to_string(badLines.size() - 1) + " more";
    std::optional<std::string> why = KeepDamagedCopy();
    Log::Warning("settings: " + path_.string() + " is damaged at " + where +
                 "; the other lines are kept" +
                 (why ? "; no copy could be kept: " + *why
                      : ", the file is copied to " + keptCopy_.string()));
    if (why) {
        ReportProblem("Some settings could not be read,\nand no copy could be kept: " + *why);
    }
}

// Tries the numbered names in order until one is free, and reports success to the player itself,
// so callers have only the failure to report.
std::optional<std::string> FileSettingsStore::KeepDamagedCopy() {
    constexpr int kMostCopies = 100;
    std::error_code error;
    for (int number = 1; number <= kMostCopies; ++number) {
        std::filesystem::path copy = path_;
        copy += number == 1 ? std::string(".damaged") : ".damaged." + std::to_string(number);
        // Fails on an existing copy, so an earlier one is never overwritten.
        std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::none, error);
        if (!error) {
            damaged_ = false;
            keptCopy_ = copy;
            ReportProblem("Some settings could not be read;\na copy was kept at " + copy.string());
            return std::nullopt;
        }
        // Only a taken name moves on to the next number; any other error ends the search with its
        // reason.
        if (error != std::errc::file_exists) return error.message();
    }
    return "there are already " + std::to_string(kMostCopies) + " copies";
}

void FileSettingsStore::Save() {
    // Counts the call even when nothing gets written below.
    SettingsStore::Save();
    // Still set only if the copy made while loading failed; the cause may have passed since, so it
    // is tried once more.
    if (damaged_) {
        if (auto why = KeepDamagedCopy()) {
            Log::Warning("settings: cannot save " + path_.string() + " without losing it: " + *why);
            ReportProblem("Settings could not be saved to " + path_.string() +
                          ":\nwhat could not be read there would be lost");
            return;
        }
    }
    std::ostringstream text;
    // The map is sorted by key, so equal contents always produce the same file.
    for (const auto& [key, value] : values_) {
        if (const int* number = std::get_if<int>(&value)) {
            text << "i\t" << EscapeField(key) << '\t' << *number << '\n';
        } else {
            text << "s\t" << EscapeField(key) << '\t' << EscapeField(std::get<std::string>(value)) << '\n';
        }
    }
    // It holds the secret that makes the player's chips this device's.
    if (auto why = WriteFileAtomically(path_, text.str(), true)) {
        // The values stay in memory, so a later Save writes them all again.
        Log::Warning("settings: cannot save " + path_.string() + ": " + *why);
        ReportProblem("Settings could not be saved to " + path_.string() + ":\n" + *why);
    }
}

}  // namespace engine
