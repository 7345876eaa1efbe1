// Checkable rolls on the player's side. The server commits to its seed (the SHA-256 it
// names before any round); every round's dice are kept here, by nonce, in the data folder.
// A reveal hands over the seed: its SHA-256 must be the commitment held, and every kept round
// must come out of it again. Anything that does not match goes to the strip and the status.
//
// The login names the seed in play and the nonce the server stands at: that is where the
// record picks up. Rounds between the last one kept and that nonce (a round whose answer was
// lost, say) have no dice here: they are unseen, counted but not checked, and no alarm.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lang/Text.h"
#include "table/FairRecord.h"

class FairSeed;
class Response_Fair;

namespace engine {
class SettingsStore;
}

namespace table {

struct FairStatus {
    std::string commitment;   // of the seed in play; empty until the server has given one
    std::string clientSeed;   // the player's own
    std::int64_t rounds = 0;  // rounds kept for the seed in play
    std::string verdict;      // empty before a reveal; then "n of n rounds verified", or names the first roll that does not match
    bool mismatch = false;    // anything seen that does not match: a commitment, a nonce, a revealed seed, a roll
    bool busy = false;        // a reveal is on its way
    bool verified = false;    // the last reveal checked every kept round of its seed
    std::string revealedSeed = {};  // the server seed the last reveal gave, in hex, for checking a roll elsewhere
    lang::Text shownVerdict = {};   // the verdict as the player reads it, in the player's language

    bool operator==(const FairStatus&) const = default;
};

class FairPlay {
public:
    // Gets the answer to "fair", or null when none came.
    using Answered = std::function<void(const Response_Fair* answer)>;
    // Sends "fair" with the next client seed; false when it cannot go now (a round is open).
    using Sender = std::function<bool(const std::string& clientSeed, Answered answered)>;
    // Puts a title and a text on the table's strip.
    using Warner = std::function<void(const lang::Text& title, const lang::Text& text)>;

    static constexpr const char* kClientSeedKey = "FairClientSeed";
    static constexpr const char* kMismatchTitle = lang::Mark("NOT VERIFIED");
    static constexpr const char* kVerifiedTitle = lang::Mark("VERIFIED");
    static constexpr const char* kNewSeedTitle = lang::Mark("NEW SEED");
    static constexpr const char* kNotRevealedTitle = lang::Mark("NOT REVEALED");

    FairPlay();
    ~FairPlay();
    FairPlay(const FairPlay&) = delete;
    FairPlay& operator=(const FairPlay&) = delete;

    [[nodiscard]] const FairStatus& Status() const { return status_; }
    // Goes up whenever Status() changes.
    [[nodiscard]] std::uint64_t Revision() const { return revision_; }

    // The NEW SEED button: reveals the seed in play, checks it, recomputes every kept round, starts the next seed. Does nothing while busy or before login.
    void OnClickNewSeed();
    // The player's own client seed: refused (with why) unless the server would take it, as
    // the fair command does; otherwise saved in the settings and sent with a reveal at once,
    // which checks the seed in play and starts the next with it. While a round is open, or
    // before login, it goes with the next reveal.
    [[nodiscard]] std::optional<std::string> UseClientSeed(const std::string& seed, engine::SettingsStore& settings);
    static constexpr const char* kClientSeedRule =
        lang::Mark("A client seed is 1 to 64 characters: letters, digits, spaces and ASCII punctuation.");
    static constexpr const char* kRevealOnItsWay = lang::Mark("A reveal is on its way; try again when it has ended.");

    // The player's client seed from the settings; made from the secure random source and
    // saved the first time.
    [[nodiscard]] static std::string PlayerClientSeed(engine::SettingsStore& settings);
    // The folder the kept rounds live in (none: in memory) and the player's client seed.
    void Open(std::optional<std::filesystem::path> folder, std::string clientSeed);
    void SetSender(Sender send) { send_ = std::move(send); }
    void SetWarner(Warner warn) { warn_ = std::move(warn); }

    // The login answer's fair member; null when the server names none (its rolls cannot be
    // checked). Sends the player's client seed when the server's differs.
    void OnLogin(const FairSeed* fair);
    // A played round's fair member and dice.
    void OnRound(const FairSeed* fair, const std::vector<std::int64_t>& dice);
    // Whether the server named a seed at login.
    [[nodiscard]] bool active() const { return active_; }

    // The verdict texts.
    [[nodiscard]] static std::string VerifiedText(std::int64_t verified, std::int64_t unseen) {
        return Verified(verified, unseen).english();
    }
    [[nodiscard]] static lang::Text Verified(std::int64_t verified, std::int64_t unseen);
    // nonce n is round n + 1.
    [[nodiscard]] static std::string RollMismatchText(std::int64_t nonce, const protocol::fair::Roll& said,
                                                      const protocol::fair::Roll& derived) {
        return RollMismatch(nonce, said, derived).english();
    }
    [[nodiscard]] static lang::Text RollMismatch(std::int64_t nonce, const protocol::fair::Roll& said,
                                                 const protocol::fair::Roll& derived);

private:
    void Changed();
    // Something that does not match: into the status and onto the strip.
    void Mismatch(const lang::Text& why);
    void SetVerdict(lang::Text verdict);
    void Warn(const lang::Text& title, const lang::Text& text);
    void Keep(std::optional<std::string> problem);
    // A mismatch unless the server names the client seed the rounds kept were played with.
    void CheckClientSeed(const std::string& named);
    // Starts keeping the rounds of a seed, from nonce `at`.
    void Hold(const std::string& commitment, const std::string& clientSeed, std::int64_t at);
    void Reveal(bool asked);
    void OnRevealed(const Response_Fair* answer, bool asked);
    // The verdict of a revealed seed over the rounds kept of it; empty when all match.
    [[nodiscard]] lang::Text Check(const std::string& serverSeedHex, const std::string& commitment,
                                    const std::string& clientSeed, std::int64_t rounds,
                                    std::int64_t* unseen) const;

    FairStatus status_;
    std::uint64_t revision_ = 0;
    std::optional<std::filesystem::path> folder_;
    Sender send_;
    Warner warn_;
    FairRecord record_;        // of the seed in play
    lang::Text seedMismatch_;  // the first thing seen wrong with the seed in play while it was played
    bool active_ = false;
    bool revealLost_ = false;  // a reveal got no answer: the server may have moved to a new seed
};

}  // namespace table
