/*
 * Opens the file on demand, writes each line with its break from one buffer, and closes the
 * descriptor after a failed write so that the next call opens it afresh.
 */
#include "platform/AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

// The source is left with -1, so its destructor closes nothing.
AppendFile::AppendFile(AppendFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten unclosed.
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> AppendFile::AppendLine(std::string_view line) {
    if (path_.empty()) return "no file to append to";
    if (fd_ < 0) {
        // A folder that could not be made shows up as the open error below.
        std::error_code ignored;
        if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ignored);
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return "cannot write " + path_.string() + ": " + std::strerror(errno);
    }
    buffer_.assign(line);
    buffer_ += '\n';
    // A regular file takes the line in one write; a short one means the disk is full.
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const ssize_t wrote = ::write(fd_, rest.data(), rest.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // The reason is taken before Close, whose own call may change errno.
            const std::string why = std::strerror(errno);
            Close();
            return "cannot write " + path_.string() + ": " + why;
        }
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return std::nullopt;
}

}  // namespace platform
