/*
 * Takes log lines that may carry colour tags and hands each to the capture in force, then, if its
 * level reaches the threshold, to a sink or stderr and to a file. The settings and the writer live
 * in one LogState, reached through State(). A sink is called at once on the logging thread; lines
 * for stderr and the file are queued in the Writer, whose own thread turns the tags into terminal
 * escapes or strips them and writes in batches. Opening or closing the file first waits for the
 * queue to drain, so queued lines reach the file they were meant for.
 */
#include "engine/Log.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace engine {
namespace {

struct Rgb {
    int r, g, b;
};

// The rich-text colour names and their values.
constexpr std::pair<std::string_view, Rgb> kNamedColours[] = {
    {"aqua", {0, 255, 255}},        {"black", {0, 0, 0}},      {"blue", {0, 0, 255}},
    {"brown", {165, 42, 42}},       {"cyan", {0, 255, 255}},   {"darkblue", {0, 0, 160}},
    {"fuchsia", {255, 0, 255}},     {"green", {0, 128, 0}},    {"grey", {128, 128, 128}},
    {"lightblue", {173, 216, 230}}, {"lime", {0, 255, 0}},     {"magenta", {255, 0, 255}},
    {"maroon", {128, 0, 0}},        {"navy", {0, 0, 128}},     {"olive", {128, 128, 0}},
    {"orange", {255, 165, 0}},      {"purple", {128, 0, 128}}, {"red", {255, 0, 0}},
    {"silver", {192, 192, 192}},    {"teal", {0, 128, 128}},   {"white", {255, 255, 255}},
    {"yellow", {255, 255, 0}},
};

// The value of a hex digit, or -1. Capitals give -1 too, so ColourOf lowers the text before it
// gets here.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// #RGB, #RGBA, #RRGGBB or #RRGGBBAA, lower case; the alpha is not shown.
std::optional<Rgb> HexColour(std::string_view hex) {
    if (hex.empty() || hex[0] != '#') return std::nullopt;
    hex.remove_prefix(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) {
        return std::nullopt;
    }
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) >= 0; })) {
        return std::nullopt;
    }
    const bool shortForm = hex.size() <= 4;
    auto channel = [&](std::size_t i) {
        // A short digit is doubled, which equals multiplying by 17: f gives 15 * 17 = 255, and 8
        // gives 136, or 0x88.
        return shortForm ? HexDigit(hex[i]) * 17
                         : HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

std::optional<Rgb> ColourOf(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, rgb] : kNamedColours) {
        if (name == lower) return rgb;
    }
    return HexColour(lower);
}

// The nearest colour of the 256-colour palette: its 6x6x6 cube or its grey ramp.
int Palette256(Rgb colour) {
    constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
    auto level = [&](int value) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(kLevels[i] - value) < std::abs(kLevels[best] - value)) best = i;
        }
        return best;
    };
    auto distance = [&](int r, int g, int b) {
        return (r - colour.r) * (r - colour.r) + (g - colour.g) * (g - colour.g) +
               (b - colour.b) * (b - colour.b);
    };
    const int r = level(colour.r), g = level(colour.g), b = level(colour.b);
    // Orange (255, 165, 0) has levels 5, 3 and 0, so its cube entry is 16 + 180 + 18 + 0 = 214.
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cubeDistance = distance(kLevels[r], kLevels[g], kLevels[b]);
    // The ramp runs 8, 18 and so on to 238, so taking 3 off before dividing by 10 rounds to the
    // nearest step, and the clamp keeps the index within 0 to 23. For (128, 128, 128) this gives
    // 125 / 10 = 12, value 128 and distance 0, against 147 for the cube's 135s, so the result is
    // 232 + 12 = 244. A tie goes to the cube.
    const int grey = std::clamp((colour.r + colour.g + colour.b) / 3 - 3, 0, 230) / 10;
    const int greyValue = 8 + 10 * grey;
    return distance(greyValue, greyValue, greyValue) < cubeDistance ? 232 + grey : cube;
}

// A colour tag at the start of text: how long it is and, for an opening tag, its colour
// (none for a name that is not a colour).
struct Tag {
    std::size_t length;
    bool opens;
    std::optional<Rgb> colour;
};

// An empty value, a foreign character or a missing '>' gives none, and TerminalText then prints
// the characters as they stand. An unknown colour name still counts as an opening tag, so that its
// closing tag has a partner to end.
std::optional<Tag> TagAt(std::string_view text) {
    constexpr std::string_view kOpen = "<color=", kClose = "</color>";
    if (text.starts_with(kClose)) return Tag{kClose.size(), false, std::nullopt};
    if (!text.starts_with(kOpen)) return std::nullopt;
    std::size_t end = kOpen.size();
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '#')) {
        ++end;
    }
    if (end == kOpen.size() || end == text.size() || text[end] != '>') return std::nullopt;
    return Tag{end + 1, true, ColourOf(text.substr(kOpen.size(), end - kOpen.size()))};
}

std::string Foreground(std::optional<Rgb> colour) {
    return colour ? "\x1b[38;5;" + std::to_string(Palette256(*colour)) + "m" : "\x1b[39m";
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "[warning] ";
        case LogLevel::Error: return "[error] ";
        case LogLevel::Debug: return "[debug] ";
        case LogLevel::Info: break;
    }
    return "";
}

// A line on its way to stderr, the file or both: its text is in the writer's buffer.
struct Pending {
    LogLevel level;
    // Copied when the line is logged, so a later SetTerminalForm does not change lines already
    // waiting.
    TerminalForm form;
    bool toStderr;
    bool toFile;
    // Bytes of the raw text, tags included; WriteTaken cuts the shared buffer by it.
    std::size_t length;
};

// Lines for stderr and the file are set out and written by a thread of their own, in order,
// so the frame that logs a long answer neither waits for a terminal or a disk nor wakes a
// thread: the writer looks for lines every kPeriod, and is woken only when many are
// waiting, for a flush and at the end. The texts go into one buffer, two kept in turn.
class Writer {
public:
    // Run returns only when the queue is empty, so lines still waiting are written before the join
    // ends.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Add(Pending line, std::string_view text) {
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            // The text and its entry go in under one lock: the writer finds a line's text only by
            // adding up the lengths before it.
            text_ += text;
            pending_.push_back(line);
            wake = Large();
            // The thread starts with the first queued line, so a run that queues none has no
            // writer thread.
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        if (wake) changed_.notify_all();
    }
    // Returns once every line added so far is written.
    void Flush() {
        std::unique_lock lock(mutex_);
        AwaitWritten(lock);
    }
    // Runs once the lines so far are written, before any other is.
    template <class F>
    void WithFile(F change) {
        std::unique_lock lock(mutex_);
        AwaitWritten(lock);
        // The mutex is held and the writer idle, so change has the file to itself. It must not add
        // a line, which would lock the same mutex again.
        change(file_);
    }

private:
    static constexpr std::chrono::milliseconds kPeriod{50};
    static constexpr std::size_t kWakeBytes = 64 * 1024;

    [[nodiscard]] bool Large() const { return text_.size() >= kWakeBytes; }
    void AwaitWritten(std::unique_lock<std::mutex>& lock) {
        ++flushing_;
        changed_.notify_all();
        // An empty queue is not enough: WriteTaken empties it before it writes, and writing_
        // covers that stretch.
        changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
        --flushing_;
    }
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A flush counts only while lines are waiting. Otherwise the condition would stay true
            // with an empty queue, and this loop would spin without releasing the mutex that the
            // flushing thread needs to go on.
            changed_.wait_for(lock, kPeriod,
                              [this] { return stop_ || Large() || (flushing_ > 0 && !pending_.empty()); });
            if (pending_.empty()) {
                if (stop_) return;
                continue;
            }
            WriteTaken(lock);
        }
    }
    // Writes the lines waiting, the lock released meanwhile.
    void WriteTaken(std::unique_lock<std::mutex>& lock) {
        // Cleared before the swap, so the queue gets back empty buffers that keep their room, not
        // the lines of the last batch.
        taken_.clear();
        takenLines_.clear();
        taken_.swap(text_);
        takenLines_.swap(pending_);
        writing_ = true;
        lock.unlock();
        toStderr_.clear();
        toFile_.clear();
        std::size_t at = 0;
        for (const Pending& line : takenLines_) {
            const std::string_view body = std::string_view(taken_).substr(at, line.length);
            // Moves on for each line wherever it goes, or the next one would start at the wrong
            // byte.
            at += line.length;
            if (line.toStderr) {
                toStderr_ += Prefix(line.level);
                toStderr_ += TerminalText(body, line.form);
                toStderr_ += '\n';
            }
            if (line.toFile) {
                toFile_ += Prefix(line.level);
                toFile_ += TerminalText(body, TerminalForm::Plain);
                toFile_ += '\n';
            }
        }
        if (!toStderr_.empty()) std::cerr.write(toStderr_.data(), static_cast<std::streamsize>(toStderr_.size()));
        // The file is opened and closed only while the writer is idle.
        if (!toFile_.empty() && file_.is_open()) file_.write(toFile_.data(), static_cast<std::streamsize>(toFile_.size())).flush();
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string taken_, toStderr_, toFile_;  // the writer's own, kept for their room
    std::vector<Pending> takenLines_;
    // Guarded by the mutex. The text holds the waiting lines end to end, so its size is the sum of
    // the lengths in pending_.
    std::string text_;
    std::vector<Pending> pending_;
    bool writing_ = false;
    bool stop_ = false;
    int flushing_ = 0;
    std::ofstream file_;
    std::thread thread_;
};

struct LogState {
    bool toStderr = true;
    bool fileOpen = false;
    LogLevel threshold = LogLevel::Info;
    // Neither this nor the sink is owned; each must outlive its time here.
    LogCapture* capture = nullptr;
    LogSink* sink = nullptr;
    TerminalForm form = ChooseTerminalForm(::isatty(STDERR_FILENO) != 0, std::getenv("TERM"),
                                           std::getenv("NO_COLOR"));
    Writer writer;
};

// Built on first use. Its destruction at normal exit ends the writer, which writes out what is
// still queued.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

// Colour needs a terminal that is not "dumb" and a NO_COLOR that is unset or empty. Both strings
// may be null.
TerminalForm ChooseTerminalForm(bool stderrIsTerminal, const char* term, const char* noColor) {
    const bool dumb = term != nullptr && std::string_view(term) == "dumb";
    const bool colourRefused = noColor != nullptr && noColor[0] != '\0';
    return stderrIsTerminal && !dumb && !colourRefused ? TerminalForm::Colour : TerminalForm::Plain;
}

// Tags nest as a stack, and a closing tag with none open is dropped. With "b" inside a red tag
// after "a", the colour form gives a, the escape for 196, b, then the escape for the default
// colour; the plain form gives "ab".
std::string TerminalText(std::string_view text, TerminalForm form) {
    const std::string plainColour = Foreground(std::nullopt);
    std::string out;
    out.reserve(text.size());
    // Open colours, innermost last; an escape is written only when text follows in a new one.
    std::vector<std::optional<Rgb>> open;
    std::string shown = plainColour, wanted = plainColour;
    for (std::size_t at = 0; at < text.size();) {
        if (std::optional<Tag> tag = TagAt(text.substr(at))) {
            if (tag->opens) {
                open.push_back(tag->colour);
            } else if (!open.empty()) {
                open.pop_back();
            }
            wanted = Foreground(open.empty() ? std::nullopt : open.back());
            at += tag->length;
            continue;
        }
        // Waiting for a character to print means that empty or adjacent tags write no escapes. In
        // the plain form shown stays at the default, so the closing escape below is left out too.
        if (form == TerminalForm::Colour && wanted != shown) out += shown = wanted;
        out += text[at++];
    }
    if (shown != plainColour) out += plainColour;
    return out;
}

void Log::Write(LogLevel level, std::string_view text) {
    LogState& state = State();
    bool echo = state.toStderr;
    // The capture comes before the threshold and so records every level, with tags and without
    // prefix. One that does not echo silences stderr and the sink, but not the file.
    if (state.capture != nullptr) {
        state.capture->lines_.push_back({level, std::string(text)});
        echo = echo && state.capture->echo_;
    }
    if (level < state.threshold) return;
    // A sink takes the place of stderr and gets the line without a newline. Clearing echo keeps
    // the line from being printed twice, while the file can still have it.
    if (echo && state.sink != nullptr) {
        state.sink->Line(level, Prefix(level) + TerminalText(text, state.form));
        echo = false;
    }
    if (echo || state.fileOpen) state.writer.Add({level, state.form, echo, state.fileOpen, text.size()}, text);
}

void Log::SetThreshold(LogLevel lowest) { State().threshold = lowest; }

void Log::Flush() { State().writer.Flush(); }

void Log::SetStderr(bool on) { State().toStderr = on; }

void Log::SetSink(LogSink* sink) { State().sink = sink; }

void Log::SetTerminalForm(TerminalForm form) { State().form = form; }

TerminalForm Log::terminalForm() { return State().form; }

bool Log::OpenFile(const std::filesystem::path& path) {
    LogState& state = State();
    // A failure here is passed over, because the open below fails as well if the directory is
    // really missing.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    state.writer.WithFile([&](std::ofstream& file) {
        // An open stream cannot be opened again, so the old file is closed first. If the new one
        // then fails, file logging is off.
        file.close();
        file.open(path, std::ios::app);
        state.fileOpen = file.is_open();
    });
    if (!state.fileOpen) {
        std::cerr << "[warning] cannot open the log file " << path.string() << '\n';
        return false;
    }
    return true;
}

void Log::CloseFile() {
    LogState& state = State();
    // Cleared first, so that lines logged from here on are not marked for the file; those already
    // queued are written before it closes.
    state.fileOpen = false;
    state.writer.WithFile([](std::ofstream& file) { file.close(); });
}

// Captures nest: the newest alone records, and its destructor puts the one before it back. They
// must therefore end in the reverse order of their making.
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

// Compares whole lines, tags included, so Contains is no search for a part of a line either.
std::size_t LogCapture::Count(std::string_view text) const {
    std::size_t count = 0;
    for (const LogLine& line : lines_) count += line.text == text ? 1 : 0;
    return count;
}

}  // namespace engine
