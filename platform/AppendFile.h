// A file of lines kept open for appending. Each line reaches the operating system in one
// write, so a crash of the game costs at most the line being written; nothing is synced to
// the disk, so a power cut can cost what the system had not yet written out. The file and its
// folder are made at the first line; a failed open is tried again at the next.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AppendFile {
public:
    AppendFile() = default;
    explicit AppendFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~AppendFile() { Close(); }
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Appends line and a line break; returns why it could not, if it could not.
    std::optional<std::string> AppendLine(std::string_view line);
    void Close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace platform
