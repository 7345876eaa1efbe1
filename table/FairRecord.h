// The rounds of one server seed as the player saw them: its client seed and the dice of
// every round by nonce, kept in a file named by the seed's commitment so that a reveal
// after a restart can still recompute them. Lines are appended as rounds are played, to the
// file kept open; a crash of the game can cost the line being written, never an earlier one.
//   seed <TAB> client seed           the first line
//   at <TAB> n                       the server stood at nonce n (rounds before it unseen)
//   round <TAB> n <TAB> d1 d2 d3
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppendFile.h"
#include "protocol/FairDice.h"

namespace table {

class FairRecord {
public:
    struct Round {
        std::int64_t nonce = 0;
        protocol::fair::Roll dice{};
    };

    // The record of the commitment in folder, read back when there is one, else started with
    // the client seed at nonce `at`; with no folder it lives in memory. Returns why the file
    // could not be read or written, if it could not.
    std::optional<std::string> Open(const std::optional<std::filesystem::path>& folder, std::string commitment,
                                    const std::string& clientSeed, std::int64_t at);
    [[nodiscard]] bool open() const { return !commitment_.empty(); }

    [[nodiscard]] const std::string& commitment() const { return commitment_; }
    [[nodiscard]] const std::string& clientSeed() const { return clientSeed_; }
    [[nodiscard]] const std::vector<Round>& rounds() const { return rounds_; }
    // The nonce the next round should have: past every round kept and every nonce the server stood at.
    [[nodiscard]] std::int64_t nextNonce() const { return next_; }

    std::optional<std::string> Add(std::int64_t nonce, const protocol::fair::Roll& dice);
    // The server stands at nonce n, past rounds this record never saw.
    std::optional<std::string> SkipTo(std::int64_t nonce);
    // The seed is revealed and checked: its file goes.
    void Remove();

    [[nodiscard]] static std::filesystem::path FileOf(const std::filesystem::path& folder,
                                                      const std::string& commitment);

private:
    std::optional<std::string> Append(const std::string& line);
    // Reads the file; false when it holds no seed line. A last line cut short is left out.
    bool Read(const std::filesystem::path& file, std::string* kept);

    std::optional<std::filesystem::path> file_;
    platform::AppendFile appender_;  // of file_, opened at the first line appended
    std::string commitment_;
    std::string clientSeed_;
    std::vector<Round> rounds_;
    std::int64_t next_ = 0;
};

}  // namespace table
