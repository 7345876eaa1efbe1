/*
 * Keeps the rounds of a seed in memory and, when a folder is given, in a line-based file that is
 * read back on the next start. Open comes first: it resets the object, replays the file through
 * Read and rewrites it when it holds anything Read did not accept. Add and SkipTo then change
 * memory first and append a line after, so a failed write is reported while the object itself is
 * already up to date. Between Open and Remove next_ only grows, whatever order the nonces come in.
 */
#include "table/FairRecord.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "engine/TextFile.h"

namespace table {

namespace {

// The whole field has to be consumed: from_chars reads 12 out of "12x" but stops early, so that is
// refused, as are an empty field, a negative number and one past 64 bits.
std::optional<std::int64_t> Whole(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Takes exactly five characters such as "4 1 6": the faces stand at indices 0, 2 and 4, hence 2 *
// i below.
std::optional<protocol::fair::Roll> Dice(std::string_view text) {
    protocol::fair::Roll roll{};
    if (text.size() != 5 || text[1] != ' ' || text[3] != ' ') return std::nullopt;
    for (std::size_t i = 0; i < roll.size(); ++i) {
        const char face = text[2 * i];
        if (face < '1' || face > '6') return std::nullopt;
        roll[i] = face - '0';
    }
    return roll;
}

}  // namespace

std::filesystem::path FairRecord::FileOf(const std::filesystem::path& folder, const std::string& commitment) {
    return folder / commitment;
}

bool FairRecord::Read(const std::filesystem::path& file, std::string* kept) {
    // Binary mode keeps the bytes as they are, because Open compares the length of kept with the
    // file's size.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool seeded = false;
    std::size_t start = 0;
    // A tail without a newline is never found by this search, so it leaves kept shorter than the
    // file and makes Open rewrite it.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const std::vector<std::string_view> fields = engine::SplitTabs(line);
        bool known = false;
        // Until a valid seed line turns up, other lines are dropped, rounds included; after it, a
        // second seed line counts as unknown.
        if (!seeded) {
            if (fields.size() == 2 && fields[0] == "seed" && protocol::fair::IsClientSeed(fields[1])) {
                clientSeed_ = std::string(fields[1]);
                seeded = known = true;
            }
        } else if (fields.size() == 2 && fields[0] == "at") {
            if (auto nonce = Whole(fields[1])) {
                // A smaller number cannot pull the nonce back: after round 7 next_ is 8, and a
                // later "at 3" leaves it at 8.
                next_ = std::max(next_, *nonce);
                known = true;
            }
        } else if (fields.size() == 3 && fields[0] == "round") {
            auto nonce = Whole(fields[1]);
            auto dice = Dice(fields[2]);
            if (nonce && dice) {
                rounds_.push_back({*nonce, *dice});
                next_ = std::max(next_, *nonce + 1);
                known = true;
            }
        }
        if (known) {
            *kept += line;
            *kept += '\n';
        }
    }
    return seeded;
}

std::optional<std::string> FairRecord::Open(const std::optional<std::filesystem::path>& folder,
                                            std::string commitment, const std::string& clientSeed,
                                            std::int64_t at) {
    commitment_ = std::move(commitment);
    clientSeed_ = clientSeed;
    rounds_.clear();
    next_ = at;
    file_.reset();
    appender_ = {};
    if (!folder) return std::nullopt;
    if (!protocol::fair::IsCommitment(commitment_)) return "\"" + commitment_ + "\" names no file of rounds";
    file_ = FileOf(*folder, commitment_);
    appender_ = platform::AppendFile(*file_);
    std::error_code error;
    std::string kept;
    if (std::filesystem::exists(*file_, error)) {
        // Read only raises next_, so it starts from 0 to let the file's own lines decide.
        next_ = 0;
        if (!Read(*file_, &kept)) {
            clientSeed_ = clientSeed;
            next_ = at;
            kept.clear();
        }
        // Whatever a crash cut short goes, so that the next line starts on a line of its own.
        if (!kept.empty() && std::filesystem::file_size(*file_, error) == kept.size()) return std::nullopt;
    }
    // The seed line goes first because Read drops whatever precedes it; at 0 no second line is
    // needed, as reading starts from 0 anyway.
    if (kept.empty()) {
        kept = "seed\t" + clientSeed_ + '\n';
        if (at > 0) kept += "at\t" + std::to_string(at) + '\n';
    }
    std::filesystem::create_directories(*folder, error);
    return engine::WriteFileAtomically(*file_, kept);
}

std::optional<std::string> FairRecord::Append(const std::string& line) {
    if (!file_) return std::nullopt;
    if (appender_.AppendLine(line)) return "cannot write " + file_->string();
    return std::nullopt;
}

std::optional<std::string> FairRecord::Add(std::int64_t nonce, const protocol::fair::Roll& dice) {
    rounds_.push_back({nonce, dice});
    next_ = std::max(next_, nonce + 1);
    return Append("round\t" + std::to_string(nonce) + '\t' + protocol::fair::RollText(dice));
}

std::optional<std::string> FairRecord::SkipTo(std::int64_t nonce) {
    // Equal counts as already there, so a repeated report adds no line.
    if (nonce <= next_) return std::nullopt;
    next_ = nonce;
    return Append("at\t" + std::to_string(nonce));
}

void FairRecord::Remove() {
    // Closed before the removal, since some platforms refuse to delete an open file.
    appender_.Close();
    if (file_) {
        std::error_code ignored;
        std::filesystem::remove(*file_, ignored);
    }
    file_.reset();
    commitment_.clear();
    clientSeed_.clear();
    rounds_.clear();
    next_ = 0;
}

}  // namespace table
