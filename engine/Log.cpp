#include "engine/Log.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace engine {
namespace {

struct LogState {
    bool toStderr = true;
    std::ofstream file;
    LogCapture* capture = nullptr;
};

LogState& State() {
    static LogState state;
    return state;
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "[warning] ";
        case LogLevel::Error: return "[error] ";
        case LogLevel::Info: break;
    }
    return "";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    LogState& state = State();
    bool echo = state.toStderr;
    if (state.capture != nullptr) {
        state.capture->lines_.push_back({level, std::string(text)});
        echo = echo && state.capture->echo_;
    }
    if (echo) std::cerr << Prefix(level) << text << '\n';
    if (state.file.is_open()) {
        state.file << Prefix(level) << text << '\n';
        state.file.flush();
    }
}

void Log::SetStderr(bool on) { State().toStderr = on; }

bool Log::OpenFile(const std::filesystem::path& path) {
    LogState& state = State();
    state.file.close();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    state.file.open(path, std::ios::app);
    if (!state.file.is_open()) {
        std::cerr << "[warning] cannot open the log file " << path.string() << '\n';
        return false;
    }
    return true;
}

void Log::CloseFile() { State().file.close(); }

LogCapture::LogCapture(bool echo) : echo_(echo), previous_(State().capture) {
    State().capture = this;
}

LogCapture::~LogCapture() { State().capture = previous_; }

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const LogLine& line : lines_) out.push_back(line.text);
    return out;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

std::size_t LogCapture::Count(std::string_view text) const {
    std::size_t count = 0;
    for (const LogLine& line : lines_) count += line.text == text ? 1 : 0;
    return count;
}

}  // namespace engine
