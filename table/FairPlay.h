// Checkable rolls on the player's side. The server commits to its seed (the SHA-256 it
// names before any round); every round's dice are kept here, by nonce, in the data folder.
// A reveal hands over the seed: its SHA-256 must be the commitment held, and every kept round
// must come out of it again. Anything that does not match goes to the strip and the status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class FairSeed;
class Response_Fair;

namespace table {

struct FairStatus {
    std::string commitment;   // of the seed in play; empty until the server has given one
    std::string clientSeed;   // the player's own
    std::int64_t rounds = 0;  // rounds kept for the seed in play
    std::string verdict;      // empty before a reveal; then "n of n rounds verified", or names the first roll that does not match
    bool mismatch = false;    // anything seen that does not match: a commitment, a nonce, a revealed seed, a roll
    bool busy = false;        // a reveal is on its way
};

class FairPlay {
public:
    // Sends "fair" with a client seed; answered gets the answer, or null when none came.
    using Sender = std::function<void(const std::string& clientSeed,
                                      std::function<void(const Response_Fair* answer)> answered)>;
    // Puts a short text on the table's strip.
    using Warner = std::function<void(const std::string& text)>;

    FairPlay();
    ~FairPlay();
    FairPlay(const FairPlay&) = delete;
    FairPlay& operator=(const FairPlay&) = delete;

    [[nodiscard]] const FairStatus& Status() const { return status_; }
    // Goes up whenever Status() changes.
    [[nodiscard]] std::uint64_t Revision() const { return revision_; }

    // The NEW SEED button: reveals the seed in play, checks it, recomputes every kept round, starts the next seed. Does nothing while busy or before login.
    void OnClickNewSeed();

    // The folder the kept rounds live in and the player's client seed.
    void Open(std::filesystem::path folder, std::string clientSeed);
    void SetSender(Sender send) { send_ = std::move(send); }
    void SetWarner(Warner warn) { warn_ = std::move(warn); }

    // The login answer's fair member; null when the server names none.
    void OnLogin(const FairSeed* fair);
    // A played round's fair member and dice.
    void OnRound(const FairSeed* fair, const std::vector<std::int64_t>& dice);

    // Told when a reveal has ended, with its verdict (or why it did not take place) in Status().
    std::function<void()> onRevealed;

private:
    void Changed() { ++revision_; }

    FairStatus status_;
    std::uint64_t revision_ = 0;
    std::filesystem::path folder_;
    Sender send_;
    Warner warn_;
    bool loggedIn_ = false;
};

}  // namespace table
