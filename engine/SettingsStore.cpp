#include "engine/SettingsStore.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "engine/Log.h"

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

namespace {

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

FileSettingsStore::FileSettingsStore(std::filesystem::path path) : path_(std::move(path)) { Load(); }

std::filesystem::path FileSettingsStore::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr && home[0] != '\0' ? home : ".") / ".config";
    }
    return base / "sicbo" / "settings";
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
        std::size_t first = line.find('\t');
        std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        std::optional<std::string> key, text;
        if (second != std::string::npos) {
            key = Unescape(std::string_view(line).substr(first + 1, second - first - 1));
            text = Unescape(std::string_view(line).substr(second + 1));
        }
        std::string_view kind = std::string_view(line).substr(0, first);
        bool ok = key && text;
        if (ok && kind == "i") {
            int value = 0;
            auto [end, code] = std::from_chars(text->data(), text->data() + text->size(), value);
            ok = code == std::errc() && end == text->data() + text->size();
            if (ok) loaded.insert_or_assign(*key, value);
        } else if (ok && kind == "s") {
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
            text << "i\t" << Escape(key) << '\t' << *number << '\n';
        } else {
            text << "s\t" << Escape(key) << '\t' << Escape(std::get<std::string>(value)) << '\n';
        }
    }
    std::string data = text.str();

    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    std::filesystem::path temporary = path_;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
        ok = std::fflush(file) == 0 && ok;
        ok = ::fsync(::fileno(file)) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    if (ok) {
        std::filesystem::rename(temporary, path_, error);
        ok = !error;
    }
    if (!ok) {
        Log::Warning("settings: cannot save " + path_.string() + ": " + std::strerror(errno));
        std::filesystem::remove(temporary, error);
    }
}

}  // namespace engine
