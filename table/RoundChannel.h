// How a round reaches the game server and comes back. The round model sends its bet through
// a channel and hears, once per round, the played round, a refusal or the loss of the
// exchange; it knows nothing of how the channel carries them. The HTTP round of the
// single-player table is one channel; a shared live table is another: it takes each chip as
// it is placed, rolls on the table's own clock and tells the round where the table stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/BaseResponse.h"

namespace table {

// What a round stakes: the balance left beside the chips, their total and the 52 stakes,
// entry i for bet type i. The total is always the stakes' own sum.
struct RoundBet {
    std::int64_t balance = 0;
    std::int64_t total = 0;
    std::vector<std::int64_t> stakes;
};

// A round the server played.
struct PlayedRound {
    struct Win {
        std::int64_t betType = 0;
        std::int64_t winnings = 0;  // the stake back included; 0 for a type staked nothing
    };
    std::vector<std::int64_t> dice;  // three faces from 1 to 6
    std::vector<Win> wins;           // every type the roll won
    std::int64_t balance = 0;        // after the round
    std::int64_t winnings = 0;       // the round's total
    std::optional<std::vector<std::vector<std::int64_t>>> record;  // the recent rolls, latest last
    std::optional<FairSeed> fair;    // the seed the round was played with, when the server names one
    std::vector<std::int64_t> stakes;  // a shared table's: what this player had on it; else empty
    bool late = false;                 // its answer came only when the server was asked again
};

// Where a shared table stands: its round, whether it takes bets and for how long, the player's
// stakes and balance as the server holds them, and everyone's stakes per bet type.
struct SharedTable {
    std::int64_t round = 0;
    bool betting = false;
    double secondsLeft = 0;  // of the betting window
    std::int64_t players = 0;
    std::vector<std::int64_t> stakes;  // this player's, entry i for bet type i
    std::int64_t balance = 0;
    std::vector<std::int64_t> totals;  // every player's, entry i for bet type i
};

// A shared table's rolls as this player checked them: each one's seed hashed back to the
// head of the chain the table published before its first round, and its dice worked out again.
struct SharedRolls {
    std::string table;            // the table's id, the client seed of its rolls
    std::string head;             // hex, of the chain the last roll is from
    std::int64_t checked = 0;     // rolls that followed from their chain
    std::int64_t lastRound = 0;   // the last roll seen: the table's round,
    std::int64_t lastIndex = 0;   // its place in its chain (the nonce),
    std::string lastSeed;         // and its seed, hex
    std::string mismatch;         // the first roll that did not follow and why; empty while all did
    bool operator==(const SharedRolls&) const = default;
};

class RoundChannel {
public:
    // What the channel tells the round it carries.
    class Replies {
    public:
        virtual ~Replies() = default;
        virtual void Played(const PlayedRound& round) = 0;
        // The server answered but did not play the round; why, as the player reads it, and
        // the player's balance when the refusal says it.
        virtual void Refused(const std::string& why, std::optional<std::int64_t> balance) = 0;
        // No answer came, or none that could be read, and the channel gave up asking; why, as
        // the player reads it.
        virtual void Lost(const std::string& why) = 0;
        // No answer came yet (why, as the player reads it): the channel asks for it again.
        virtual void AskingAgain(const std::string& why) { (void)why; }
        // A shared table: where it stands now (on joining, at each change of its window, and
        // after each bet the server took or refused: refused says why).
        virtual void Table(const SharedTable& table, const std::optional<std::string>& refused) = 0;
        // The channel is going away while still bound: rounds go back to where they went first.
        virtual void ChannelGone() = 0;
    };

    virtual ~RoundChannel() = default;
    // The round's replies go here from now on.
    virtual void Bind(Replies* replies) = 0;
    // Sends a round; exactly one reply follows, on a later call into the round, never inside Send.
    virtual void Send(const RoundBet& bet) = 0;
    // Whether the table is shared: its bets go to the server as they are placed, with Bet and
    // Clear, and it rolls by itself, so Send is never called; each roll comes as Played.
    [[nodiscard]] virtual bool Shared() const { return false; }
    // A shared table: these amounts added to the player's stakes, entry i for bet type i.
    virtual void Bet(const std::vector<std::int64_t>& added) { (void)added; }
    // A shared table: every stake of the player's back.
    virtual void Clear() {}
    // A shared table: its rolls so far, checked; none for a player's own table.
    [[nodiscard]] virtual const SharedRolls* Rolls() const { return nullptr; }
};

}  // namespace table
