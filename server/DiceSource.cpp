/*
 * Rolls three dice faces from the system's random bytes, from a seeded engine or from a fixed
 * list. Both random sources redraw values above the last whole multiple of six, which keeps the
 * faces equally likely. The secure source keeps its bytes per thread and takes no lock, while the
 * other two hold a mutex over their shared position for a whole roll. A script file goes through
 * LoadDiceScript to ParseDiceScript, and the checked rolls are then handed to ScriptedDiceSource.
 */
#include "server/DiceSource.h"

#include <sys/random.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace server {

namespace {

// Random bytes fetched a batch at a time, one batch a thread, to spare a system call a die.
unsigned char SecureByte() {
    thread_local unsigned char batch[256];
    // Starts at the end, so a thread's first call fills the batch.
    thread_local std::size_t next = sizeof batch;
    if (next == sizeof batch) {
        std::size_t got = 0;
        while (got < sizeof batch) {
            // The call may return fewer bytes than asked, so the loop adds up the counts until the
            // batch is full. If it throws, next still stands at the end and the following call
            // fills afresh.
            const ssize_t n = getrandom(batch + got, sizeof batch - got, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "getrandom");
            }
            got += static_cast<std::size_t>(n);
        }
        next = 0;
    }
    return batch[next++];
}

// 252 is the largest multiple of 6 a byte holds; higher bytes would favour low faces.
int FaceFromSecureBytes() {
    for (;;) {
        const unsigned char b = SecureByte();
        // Byte 251 gives 251 % 6 + 1 = 6, while 252 would start an incomplete seventh-of-a-cycle
        // run at 1 and is drawn again.
        if (b < 252) return b % 6 + 1;
    }
}

}  // namespace

Roll SecureDiceSource::Next() {
    return {FaceFromSecureBytes(), FaceFromSecureBytes(), FaceFromSecureBytes()};
}

Roll SeededDiceSource::Next() {
    // The top four 64-bit values lie past the last multiple of six and are redrawn.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 6 * 6;
    std::lock_guard lock(mutex_);
    Roll roll{};
    for (int& face : roll) {
        std::uint64_t value = 0;
        do value = engine_(); while (value >= kLimit);
        face = static_cast<int>(value % 6) + 1;
    }
    return roll;
}

ScriptedDiceSource::ScriptedDiceSource(std::vector<Roll> rolls) : rolls_(std::move(rolls)) {
    // Next() indexes the list and takes a remainder by its size, so it must never be empty.
    if (rolls_.empty()) throw std::invalid_argument("dice script holds no roll");
}

Roll ScriptedDiceSource::Next() {
    std::lock_guard lock(mutex_);
    const Roll roll = rolls_[next_];
    next_ = (next_ + 1) % rolls_.size();
    return roll;
}

std::vector<Roll> ParseDiceScript(const std::string& text) {
    std::vector<Roll> rolls;
    std::istringstream lines(text);
    std::string line;
    // Blank lines are counted too, so the number in an error matches the line in the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        Roll roll{};
        std::string rest;
        // Reading a fourth field must fail: "1 2 3" passes, "1 2 3 4" and "1 2 3x" do not.
        bool ok = static_cast<bool>(fields >> roll[0] >> roll[1] >> roll[2]) && !(fields >> rest);
        for (int face : roll) ok = ok && face >= 1 && face <= 6;
        if (!ok) {
            throw std::invalid_argument("dice script line " + std::to_string(number) +
                                        ": expected three faces from 1 to 6, got \"" + line + "\"");
        }
        rolls.push_back(roll);
    }
    if (rolls.empty()) throw std::invalid_argument("dice script holds no roll");
    return rolls;
}

std::unique_ptr<DiceSource> LoadDiceScript(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::invalid_argument("cannot read dice script " + path);
    std::ostringstream text;
    // An empty file leaves the text empty, which the parser refuses as holding no roll.
    text << file.rdbuf();
    try {
        return std::make_unique<ScriptedDiceSource>(ParseDiceScript(text.str()));
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(path + ": " + error.what() + "; fix the file");
    }
}

}  // namespace server
