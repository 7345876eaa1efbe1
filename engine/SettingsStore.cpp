#include "engine/SettingsStore.h"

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
    if (const int* value = std::get_if<int>(&it->second)) return *value;
    return fallback;
}

void SettingsStore::SetInt(std::string_view key, int value) {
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
    std::ifstream in(path_);
    if (!in) {
        Log::Warning("settings: cannot read " + path_.string() + ", starting empty");
        return;
    }
    std::map<std::string, Value, std::less<>> loaded;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) continue;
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
            ok = code == std::errc() && end == text->data() + text->size();
            if (ok) loaded.insert_or_assign(*key, value);
        } else if (ok && fields[0] == "s") {
            loaded.insert_or_assign(*key, *text);
        } else {
            ok = false;
        }
        if (!ok) {
            Log::Warning("settings: " + path_.string() + " is damaged at line " +
                         std::to_string(lineNumber) + ", starting empty");
            return;
        }
    }
    values_ = std::move(loaded);
}

void FileSettingsStore::Save() {
    SettingsStore::Save();
    std::ostringstream text;
    for (const auto& [key, value] : values_) {
        if (const int* number = std::get_if<int>(&value)) {
            text << "i\t" << EscapeField(key) << '\t' << *number << '\n';
        } else {
            text << "s\t" << EscapeField(key) << '\t' << EscapeField(std::get<std::string>(value)) << '\n';
        }
    }
    if (auto why = WriteFileAtomically(path_, text.str())) {
        Log::Warning("settings: cannot save " + path_.string() + ": " + *why);
    }
}

}  // namespace engine
