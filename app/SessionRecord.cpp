/*
 * Keeps the played rounds in memory and as tab-separated lines in a file, and derives the
 * session's figures from them. Open replaces the rounds in memory with those Parse can read; Add
 * then extends both. The sums, rolls and tallies are worked out from rounds_ at each call, so
 * nothing else has to be kept in step. Line and Parse mirror each other: a change of the format
 * has to be made in both.
 */
#include "app/SessionRecord.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

#include "engine/TextFile.h"

namespace {

// Takes the text only if the number fills it: "12x", " 12" and empty text give nothing, and so
// does a value too big for 64 bits.
std::optional<std::int64_t> Whole(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// {4: 100, 9: 50} becomes "4:100,9:50". An empty map gives empty text, which ParseAmounts reads
// back as an empty map.
std::string Amounts(const std::map<std::int32_t, std::int64_t>& amounts) {
    std::string text;
    for (const auto& [type, amount] : amounts) {
        if (!text.empty()) text += ',';
        text += std::to_string(type) + ':' + std::to_string(amount);
    }
    return text;
}

std::optional<std::map<std::int32_t, std::int64_t>> ParseAmounts(std::string_view text) {
    std::map<std::int32_t, std::int64_t> amounts;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        auto type = Whole(item.substr(0, colon));
        auto amount = Whole(item.substr(colon + 1));
        if (!type || !amount || *type < 0 || *type > 255) return std::nullopt;
        // A type listed twice keeps its last amount.
        amounts[static_cast<std::int32_t>(*type)] = *amount;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return amounts;
}

std::optional<std::array<int, 3>> ParseDice(std::string_view text) {
    std::array<int, 3> dice{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // The first two faces need a comma after them and the third must have none, so "5,2" fails
        // at the second face and "5,2,6,1" at the third.
        if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
        const auto face = Whole(text.substr(0, comma));
        if (!face || *face < 1 || *face > 6) return std::nullopt;
        dice[i] = static_cast<int>(*face);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return dice;
}

SessionRecord::Tally TallyOf(const std::vector<std::array<int, 3>>& rolls, int low, int high,
                             bool total) {
    SessionRecord::Tally tally;
    // Values that did not come up get a zero too, so they can be the coldest and callers can look
    // them up.
    for (int value = low; value <= high; ++value) tally.counts[value] = 0;
    for (const auto& roll : rolls) {
        if (total) {
            ++tally.counts[roll[0] + roll[1] + roll[2]];
        } else {
            // One roll adds three here: 4,4,1 counts face 4 twice.
            for (int face : roll) ++tally.counts[face];
        }
    }
    tally.hot = tally.cold = low;
    // The map runs upwards and both comparisons are strict, so on a tie the lower value stays.
    // Without rolls both stay at low.
    for (const auto& [value, count] : tally.counts) {
        if (count > tally.counts[tally.hot]) tally.hot = value;
        if (count < tally.counts[tally.cold]) tally.cold = value;
    }
    return tally;
}

}  // namespace

std::string SessionRecord::Line(const Round& round) {
    std::string line = std::to_string(round.balance) + '\t' + std::to_string(round.staked) + '\t' +
                       std::to_string(round.won) + '\t' + Amounts(round.stakes) + '\t' + Amounts(round.wins);
    if (round.dice) {
        line += '\t' + std::to_string((*round.dice)[0]) + ',' + std::to_string((*round.dice)[1]) + ',' +
                std::to_string((*round.dice)[2]);
    }
    return line;
}

std::optional<SessionRecord::Round> SessionRecord::Parse(const std::string& line) {
    std::vector<std::string_view> fields = engine::SplitTabs(line);
    if (fields.size() != 5 && fields.size() != 6) return std::nullopt;
    auto balance = Whole(fields[0]), staked = Whole(fields[1]), won = Whole(fields[2]);
    auto stakes = ParseAmounts(fields[3]), wins = ParseAmounts(fields[4]);
    if (!balance || !staked || !won || !stakes || !wins) return std::nullopt;
    std::optional<std::array<int, 3>> dice;
    // A sixth field that is no valid roll refuses the line as a whole; the round is not kept
    // without its dice.
    if (fields.size() == 6 && !(dice = ParseDice(fields[5]))) return std::nullopt;
    return Round{*balance, *staked, *won, std::move(*stakes), std::move(*wins), dice};
}

std::optional<std::string> SessionRecord::Open(const std::filesystem::path& file) {
    file_ = file;
    // Set before the early returns below, so Add has its file even when there is nothing to read
    // yet.
    appender_ = platform::AppendFile(file);
    rounds_.clear();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    std::ifstream in(file);
    if (!in) return "cannot read " + file.string();
    std::string line;
    while (std::getline(in, line)) {
        if (std::optional<Round> round = Parse(line)) rounds_.push_back(std::move(*round));
    }
    return std::nullopt;
}

std::optional<std::string> SessionRecord::Add(Round round) {
    // In memory first, so the figures count the round even if writing it fails.
    rounds_.push_back(std::move(round));
    if (!file_) return std::nullopt;
    // One line appended a round: a long history costs no rewrite.
    if (appender_.AppendLine(Line(rounds_.back()))) return "cannot write " + file_->string();
    return std::nullopt;
}

std::int64_t SessionRecord::staked() const {
    std::int64_t total = 0;
    for (const Round& round : rounds_) total += round.staked;
    return total;
}

std::int64_t SessionRecord::won() const {
    std::int64_t total = 0;
    for (const Round& round : rounds_) total += round.won;
    return total;
}

std::int64_t SessionRecord::biggestGain() const {
    // Starting at 0 keeps losing rounds out; staked 100 and won 250 gives 150.
    std::int64_t biggest = 0;
    for (const Round& round : rounds_) biggest = std::max(biggest, round.won - round.staked);
    return biggest;
}

// Oldest first, as StatsPanel::ShowRolls expects. Rounds without dice are left out, so an index
// here need not match one in rounds().
std::vector<std::array<int, 3>> SessionRecord::rolls() const {
    std::vector<std::array<int, 3>> rolls;
    for (const Round& round : rounds_) {
        if (round.dice) rolls.push_back(*round.dice);
    }
    return rolls;
}

SessionRecord::Tally SessionRecord::faces() const {
    return TallyOf(rolls(), 1, 6, false);
}

SessionRecord::Tally SessionRecord::totals() const {
    return TallyOf(rolls(), 3, 18, true);
}
