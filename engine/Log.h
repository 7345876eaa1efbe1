// The game's diagnostic log. Lines go to stderr and, in the app, to a log file, written in
// order by a thread of the log's own (Flush waits for them); tests capture them with
// LogCapture as they are written. The capture keeps the colour markup
// ("<color=lime>...</color>"), the file the bare text; stderr shows the colours on a terminal
// that takes them and the bare text anywhere else. Lines below the threshold (Debug, such as
// every request and answer, unless asked for) go to neither stderr nor the file.
// Where there is no thread to write them (a page), a sink takes the terminal's lines as they
// come instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

enum class TerminalForm { Colour, Plain };

// Colour when stderr is a terminal, TERM is not "dumb" and NO_COLOR is unset or empty.
[[nodiscard]] TerminalForm ChooseTerminalForm(bool stderrIsTerminal, const char* term,
                                              const char* noColor);
// The line with its markup in that form. "<color=NAME>" takes a rich-text colour name or
// #RGB, #RGBA, #RRGGBB, #RRGGBBAA (alpha dropped); an unknown name shows in the terminal's
// own colour. "</color>" goes back to the colour around it. Anything else is text.
[[nodiscard]] std::string TerminalText(std::string_view text, TerminalForm form);

struct LogLine {
    LogLevel level;
    std::string text;
};

// Takes each line meant for stderr the moment it is written, set out as stderr would show it
// ("[warning] " and the terminal's form), without the line's end.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Line(LogLevel level, std::string_view line) = 0;
};

class Log {
public:
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Returns once every line so far is on stderr and in the file.
    static void Flush();
    static void SetStderr(bool on);
    // Stderr's lines go to the sink from now on, instead of to the log's thread; none: to
    // stderr again. The file is written as before.
    static void SetSink(LogSink* sink);
    // The lowest level written to stderr and the file; Info until set.
    static void SetThreshold(LogLevel lowest);
    // Chosen from the process's stderr and environment until set.
    static void SetTerminalForm(TerminalForm form);
    [[nodiscard]] static TerminalForm terminalForm();
    // Appends to the file from now on; false (and a line on stderr) when it cannot be opened.
    static bool OpenFile(const std::filesystem::path& path);
    // Once the lines so far are in it.
    static void CloseFile();
};

// Records every line written while it lives; lines are not echoed to stderr unless asked.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const std::vector<LogLine>& lines() const { return lines_; }
    [[nodiscard]] std::vector<std::string> texts() const;
    [[nodiscard]] bool Contains(std::string_view text) const;
    [[nodiscard]] std::size_t Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    friend class Log;
    std::vector<LogLine> lines_;
    bool echo_;
    LogCapture* previous_;
};

}  // namespace engine
