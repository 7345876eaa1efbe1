/*
 * Escaping keeps tabs and line breaks out of a field, so a line must be split on its raw tabs
 * first and each field unescaped afterwards; the other order would turn escaped tabs into
 * separators. The rest replaces a file through a temporary beside it and finds the user's own
 * directory.
 */
#include "engine/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

std::string EscapeField(std::string_view text) {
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

std::optional<std::string> UnescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end, like an unknown escape below, is something EscapeField
        // never writes, so the whole field is refused.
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

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t tab = line.find('\t');
        // Without a tab this takes the rest of the line. Empty fields are kept: "a", two tabs and
        // "b" give three fields, and an empty line gives one.
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& path, std::string_view data, bool privateFile) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    // Access is narrowed to the owner before any data is written, and the rename carries that mode
    // to the final name.
    if (ok && privateFile) ok = ::fchmod(::fileno(file), 0600) == 0;
    if (ok) {
        ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
        // The call stands before "&& ok" so that it runs even after a failed step, and the file
        // still gets closed.
        ok = std::fflush(file) == 0 && ok;
        // The data must reach the disk before the rename, or a crash could leave the new name on
        // incomplete contents.
        ok = ::fsync(::fileno(file)) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    std::string why = ok ? std::string() : std::strerror(errno);
    if (ok) {
        // The temporary is in the same directory, so the rename replaces the old file in one step.
        std::filesystem::rename(temporary, path, error);
        if (error) {
            ok = false;
            why = error.message();
        }
    }
    if (ok) return std::nullopt;
    std::filesystem::remove(temporary, error);
    return why;
}

std::filesystem::path UserDirectory(const char* xdgVariable, const char* homeFallback) {
    const char* xdg = std::getenv(xdgVariable);
    // A relative path in the variable is ignored, as if it were unset.
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "sicbo";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home != nullptr && home[0] != '\0' ? home : ".";
    return base / homeFallback / "sicbo";
}

}  // namespace engine
