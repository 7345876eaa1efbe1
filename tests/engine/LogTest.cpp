/*
 * Checks how the engine's log turns colour markup into terminal text and where a logged line ends
 * up. TerminalText and ChooseTerminalForm are tried alone on tables of cases; the other tests send
 * lines through engine::Log to stderr, a file, a capture and a sink. Log's settings are static and
 * outlive a test, so they are put back at its end, and std::cerr gets its own buffer again before
 * the string stream that replaced it goes out of scope.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "support/TempDir.h"

namespace {

using engine::TerminalForm;

// A macro rather than a constant, because the cases rely on adjacent string literals being joined
// at compile time. What follows it is 38;5;N for foreground N of the 256-colour palette, or 39 for
// the terminal's own colour.
#define ESC "\x1b["

// A colour code is expected only where text follows in a colour other than the one last set. So a
// close with an open right behind it gives just the new colour, with no 39 between, and a coloured
// span without text gives nothing.
TEST(Log, TerminalTextTurnsTheMarkupIntoColoursOrTakesItOut) {
    struct Case {
        const char* text;
        const char* colour;
        const char* plain;
    };
    // Palette numbers from 16 to 231 form a cube, 16 + 36r + 6g + b with each part from 0 to 5.
    // For #ff8000 red is 5, green 0x80 (128) is nearest to level 2 (135) and blue is 0: 16 + 180 +
    // 12 = 208. Short hex forms double their digits, and an alpha part leaves the colour as it is.
    const Case cases[] = {
        {"<color=lime>:: NET :: </color>send", ESC "38;5;46m:: NET :: " ESC "39msend",
         ":: NET :: send"},
        {"<color=lime>[GooglePlay]</color><color=teal> Login Fail</color>",
         ESC "38;5;46m[GooglePlay]" ESC "38;5;30m Login Fail" ESC "39m", "[GooglePlay] Login Fail"},
        {"<color=teal>RollDice</color> result : <color=orange> 5 | 2 | 9</color> total = "
         "<color=red>16</color>",
         ESC "38;5;30mRollDice" ESC "39m result : " ESC "38;5;214m 5 | 2 | 9" ESC
             "39m total = " ESC "38;5;196m16" ESC "39m",
         "RollDice result :  5 | 2 | 9 total = 16"},
        {"<color=magenta>ERROR</color> : <color=grey>x</color>",
         ESC "38;5;201mERROR" ESC "39m : " ESC "38;5;244mx" ESC "39m", "ERROR : x"},
        // Nested: the outer colour comes back when the inner one closes.
        {"<color=red>a<color=lime>b</color>c</color>d",
         ESC "38;5;196ma" ESC "38;5;46mb" ESC "38;5;196mc" ESC "39md", "abcd"},
        // Unknown names and malformed hex are markup in the terminal's own colour.
        {"<color=banana>x</color>y", "xy", "xy"},
        {"<color=red>a<color=banana>b</color>c</color>",
         ESC "38;5;196ma" ESC "39mb" ESC "38;5;196mc" ESC "39m", "abc"},
        {"<color=#ggg>x</color>", "x", "x"},
        {"<color=#ff00000>x</color>", "x", "x"},
        {"<color=#ff8000>x</color>", ESC "38;5;208mx" ESC "39m", "x"},
        {"<color=#FF0000>x</color>", ESC "38;5;196mx" ESC "39m", "x"},
        {"<color=#00ffff80>x</color>", ESC "38;5;51mx" ESC "39m", "x"},
        {"<color=#f00>x</color>", ESC "38;5;196mx" ESC "39m", "x"},
        {"<color=#0f08>x</color>", ESC "38;5;46mx" ESC "39m", "x"},
        {"<color=LIME>x</color>", ESC "38;5;46mx" ESC "39m", "x"},
        // What only looks like markup stays text.
        {"a <color b", "a <color b", "a <color b"},
        {"<color=red", "<color=red", "<color=red"},
        {"<color=>x", "<color=>x", "<color=>x"},
        {"<color=re d>x", "<color=re d>x", "<color=re d>x"},
        {"x < y </colour> <COLOR=red>", "x < y </colour> <COLOR=red>",
         "x < y </colour> <COLOR=red>"},
        {"<color=<color=red>x</color>", "<color=" ESC "38;5;196mx" ESC "39m", "<color=x"},
        // A close with nothing open goes; a colour left open ends with the line.
        {"a</color>b", "ab", "ab"},
        {"<color=red>a", ESC "38;5;196ma" ESC "39m", "a"},
        {"<color=red></color>", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::TerminalText(c.text, TerminalForm::Colour), c.colour) << c.text;
        EXPECT_EQ(engine::TerminalText(c.text, TerminalForm::Plain), c.plain) << c.text;
    }
}

TEST(Log, ColoursOnlyATerminalThatTakesThem) {
    struct Case {
        bool terminal;
        // Null stands for a variable that is not set, which differs from one set to an empty text.
        const char* term;
        const char* noColor;
        TerminalForm form;
    };
    // Colour needs a terminal, a TERM other than dumb and no NO_COLOR with text in it, all at
    // once; one failing is enough for Plain. An unset TERM does not count against colour.
    const Case cases[] = {
        {true, "xterm-256color", nullptr, TerminalForm::Colour},
        {true, nullptr, nullptr, TerminalForm::Colour},
        {true, "xterm", "", TerminalForm::Colour},  // an empty NO_COLOR asks for nothing
        {false, "xterm-256color", nullptr, TerminalForm::Plain},
        {true, "dumb", nullptr, TerminalForm::Plain},
        {true, "xterm", "1", TerminalForm::Plain},
        {false, "dumb", "1", TerminalForm::Plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ChooseTerminalForm(c.terminal, c.term, c.noColor), c.form)
            << c.terminal << " " << (c.term ? c.term : "(unset)") << " "
            << (c.noColor ? c.noColor : "(unset)");
    }
}

// Stderr in its form, the file in bare text, the capture as written; debug lines only when
// the threshold lets them through, and then as the others.
TEST(Log, StderrShowsItsFormTheFileTheBareTextAndTheCaptureTheMarkup) {
    const std::string line = "<color=lime>:: NET :: </color>send";
    testing_support::TempDir dir;
    const TerminalForm before = engine::Log::terminalForm();
    std::ostringstream err;
    // The old buffer is kept because std::cerr must not be left pointing at err, a local that dies
    // with this test.
    std::streambuf* stderrBuffer = std::cerr.rdbuf(err.rdbuf());
    engine::Log::SetStderr(true);
    ASSERT_TRUE(engine::Log::OpenFile(dir.path() / "game.log"));
    {
        engine::LogCapture capture(/*echo=*/true);
        // The form is changed between two calls to show that a line is set in the form in force
        // when it was logged: the warning stays coloured although Plain follows at once.
        engine::Log::SetTerminalForm(TerminalForm::Colour);
        engine::Log::Warning(line);
        engine::Log::SetTerminalForm(TerminalForm::Plain);
        engine::Log::Info(line);
        // Logged before the threshold is lowered to Debug, so neither stderr nor the file gets
        // this one; the same call two lines on reaches both.
        engine::Log::Debug(line);
        engine::Log::SetThreshold(engine::LogLevel::Debug);
        engine::Log::Debug(line);
        engine::Log::SetThreshold(engine::LogLevel::Warning);
        engine::Log::Info(line);
        engine::Log::Error(line);
        engine::Log::SetThreshold(engine::LogLevel::Info);
        // Six calls, six texts: the capture also holds the first debug line and the info line
        // logged under the Warning threshold, which stderr and the file both leave out. It holds
        // the markup unchanged and no level prefix.
        EXPECT_EQ(capture.texts(), std::vector<std::string>(6, line));
    }
    // Closed before the file is read back, so that the comparison below sees every line and not
    // just those written so far.
    engine::Log::CloseFile();
    std::cerr.rdbuf(stderrBuffer);
    engine::Log::SetTerminalForm(before);

    // Info lines carry no prefix, the other levels their name in brackets. Four of the six calls
    // show here.
    EXPECT_EQ(err.str(), "[warning] " ESC "38;5;46m:: NET :: " ESC "39msend\n:: NET :: send\n"
                         "[debug] :: NET :: send\n[error] :: NET :: send\n");
    std::ifstream file(dir.path() / "game.log");
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), "[warning] :: NET :: send\n:: NET :: send\n[debug] :: NET :: send\n"
                             "[error] :: NET :: send\n");
}

// A page's console: each line as it is written, in stderr's form, and none to stderr itself.
TEST(Log, ASinkTakesStderrsLinesAsTheyAreWritten) {
    struct Sink final : engine::LogSink {
        std::vector<std::pair<engine::LogLevel, std::string>> lines;
        // The line comes as a view, so it is copied into a string of the sink's own to be compared
        // later.
        void Line(engine::LogLevel level, std::string_view line) override { lines.emplace_back(level, line); }
    } sink;
    const TerminalForm before = engine::Log::terminalForm();
    std::ostringstream err;
    std::streambuf* stderrBuffer = std::cerr.rdbuf(err.rdbuf());
    engine::Log::SetStderr(true);
    engine::Log::SetTerminalForm(TerminalForm::Plain);
    engine::Log::SetSink(&sink);
    engine::Log::Info("<color=lime>:: NET :: </color>send");
    engine::Log::Error("no answer");
    // A copy taken at this point proves that the sink was called during Info and Error themselves;
    // lines handed over later would be missing from it.
    const auto seen = sink.lines;  // before any flush
    // Switching stderr off silences the sink as well, which is why the warning must not show up in
    // sink.lines.
    engine::Log::SetStderr(false);
    engine::Log::Warning("not for the terminal");
    // The sink is a local object, so the log has to let go of it before the test returns.
    engine::Log::SetSink(nullptr);
    engine::Log::SetStderr(true);
    // Flushed while std::cerr still writes to err, so that a line wrongly bound for stderr would
    // be caught by the last check.
    engine::Log::Flush();
    std::cerr.rdbuf(stderrBuffer);
    engine::Log::SetTerminalForm(before);

    using engine::LogLevel;
    EXPECT_EQ(seen, (std::vector<std::pair<LogLevel, std::string>>{{LogLevel::Info, ":: NET :: send"},
                                                                    {LogLevel::Error, "[error] no answer"}}));
    EXPECT_EQ(sink.lines, seen);
    EXPECT_EQ(err.str(), "");
}

// A log file that takes its lines slowly (here a pipe nobody reads yet) holds up nobody
// who logs; the lines reach it all, in order, once it is read.
TEST(Log, WritingDoesNotWaitForTheFile) {
    testing_support::TempDir dir;
    const std::filesystem::path pipe = dir.path() / "game.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds without a writer. It also has to come before
    // OpenFile, since opening a pipe for writing would otherwise wait for a reader.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    engine::Log::SetStderr(false);
    ASSERT_TRUE(engine::Log::OpenFile(pipe));
    // Far more than a pipe holds.
    const std::string line(199, 'x');
    // 2000 lines of 199 characters and a newline make 400,000 bytes, while a pipe on Linux holds
    // 65,536 by default.
    constexpr int kLines = 2000;
    auto writing = std::async(std::launch::async, [&] {
        for (int i = 0; i < kLines; ++i) engine::Log::Info(line);
    });
    // Measured before the first read: once the pipe is drained, even a logger that waits for its
    // file would get through.
    const bool returned = writing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;

    ::fcntl(reader, F_SETFL, 0);
    // With the reader's flags cleared, read now waits for data instead of failing whenever the
    // pipe is empty for a moment.
    std::string read;
    char buffer[65536];
    while (read.size() < kLines * (line.size() + 1)) {
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got <= 0) break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    // The logging thread must be done before the file is closed, or its last lines could come too
    // late.
    writing.wait();
    engine::Log::CloseFile();
    engine::Log::SetStderr(true);
    ::close(reader);

    EXPECT_TRUE(returned);
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += line + "\n";
    EXPECT_EQ(read, expected);
}

}  // namespace
