// Answers one request body with one reply: the commands of the game, each checked in
// full before anything is booked. A refused request gets a 4xx reply with an error document
// {"cmd", "errCode", "message"} and changes nothing; one the database could not serve, being
// unreachable or lost before it answered, gets 503 with errCode 101 (SQL_CONNECT_ERROR) and may
// be tried again once the player has logged in again. Handling is parse, then dispatch by
// `cmd`; a check that every command must pass belongs between the two.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/DiceSource.h"
#include "server/Metrics.h"
#include "server/NewPlayerLimit.h"
#include "server/Ownership.h"
#include "server/Pending.h"
#include "server/PlayerLocks.h"
#include "server/ServerClock.h"
#include "server/PlayerStore.h"
#include "server/Storage.h"  // the engine most callers hand it

namespace server {

struct GameRules {
    std::string minClientVersion = "1.0.0";
    std::int64_t startBalance = 1'000'000;
    std::int64_t recordViewsPerPlayer = 10;
    std::int64_t adViewsPerPeriod = 5;
    std::int64_t renewalPeriodSeconds = 24 * 60 * 60;
    std::int64_t adViewReward = 100'000;
    // Every request about a player must come from the device the player belongs to, or from a
    // session this server gave it (server/Ownership.h); else players are taken on trust. The
    // server's flags turn it on unless --no-owner-check.
    bool ownerCheck = false;
    std::string sessionKey;  // signs the sessions; one made for this handler alone when empty
    std::int64_t sessionSeconds = 30 * 60;
    // Renewed sessions last no longer than this from the device's proof with its secret.
    std::int64_t longestSessionSeconds = 12 * 3600;
    // New players one client address may make a minute (the bucket holds as many); 0: no limit.
    std::int64_t newPlayersPerMinute = 600;
    int ipv6Prefix = 64;  // the bits of an IPv6 address that count as one client
    // Failed proofs (wrong device secrets, sessions not this server's) one client address may
    // make a minute; past them its proofs get 429 until its bucket fills again. 0: no limit.
    std::int64_t failedProofsPerMinute = 60;
    // The table's limits, told beside the pay table; 0: none, as without them.
    std::int64_t minStake = 0;       // on any spot staked
    std::int64_t maxStake = 0;       // on any spot
    std::int64_t maxRoundStake = 0;  // on the table in one round
    std::int64_t maxPayout = 0;      // the most a round's stakes could pay back
};

// Error codes shared with the client.
enum class ErrCode : int {
    DEFAULT_ERROR = 100,
    SQL_CONNECT_ERROR = 101,
    SQL_ERROR = 102,
    UNKNOW_PARAMETER = 103,
    NOT_LOGIN = 104,
    NOT_ENOUGHT_GOODS = 202,
    BALANCE_CHANGED = 203,  // the round's balance is not the player's: another screen played meanwhile
    ANSWER_NO_LONGER_KEPT = 204,  // a round asked for again after its answer was forgotten
    OVER_TABLE_LIMIT = 205,       // a stake, the round's total or what it could pay is past the table's limits
};

inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct Reply {
    int status = 200;
    std::string body;
    std::int64_t retryAfterSeconds = 0;  // 0: no Retry-After
    std::string sessionToken = {};  // a new session for the caller, sent beside the body
    // Set on a round that waits for its commit (RequestHandler::Begin): the reply is what it
    // finishes with.
    std::shared_ptr<Pending<Reply>> pending = {};
};

// An error document for failures found before a body reaches the handler. `balance`: the
// player's balance as stored, sent as data's user_money when the refusal knows it, so that the
// table takes it without asking again.
std::string ErrorDocument(std::string_view cmd, ErrCode code, std::string_view message,
                          std::optional<std::int64_t> balance = std::nullopt);

class RequestHandler {
public:
    // Rolls derived from each player's seeds, which login and game answers name in `fair` and
    // the "fair" command reveals. `metrics`, when given, counts rounds, payments and refusals.
    RequestHandler(PlayerStore& storage, const ServerClock& clock, GameRules rules, ServerMetrics* metrics = nullptr);
    // Rolls from `dice` instead, for tests: answers carry no `fair` and "fair" is refused.
    RequestHandler(PlayerStore& storage, DiceSource& dice, const ServerClock& clock, GameRules rules,
                   ServerMetrics* metrics = nullptr);

    // Safe to call from many threads at once. `requestKey` is the request's Idempotency-Key: a
    // round sent again under the key it was booked with gets the answer it got then, byte for
    // byte, and is not played again; without one a round is played as sent. `client`: the
    // address the request comes from, for the limit on new players; empty, no limit.
    // `newDeviceSecret`: a login's New-Device-Secret, the player's secret from then on.
    // `askedAgain`: the round is a client's second or later try under its key (Round-Attempt),
    // looked for among every answer kept, not just the latest rounds'; under a key made longer
    // ago than answers are kept (a timed UUID's age), it is refused rather than played.
    [[nodiscard]] Reply Handle(std::string_view body, std::string_view authorization = {},
                               std::string_view requestKey = {}, std::string_view client = {},
                               std::string_view newDeviceSecret = {}, bool askedAgain = false);
    // As Handle, but a round the storage books later comes back pending, holding its player
    // until booked; what it finishes with needs none of the arguments.
    [[nodiscard]] Reply Begin(std::string_view body, std::string_view authorization = {},
                              std::string_view requestKey = {}, std::string_view client = {},
                              std::string_view newDeviceSecret = {}, bool askedAgain = false);

    // Whether `authorization` may play the chips of `userId`, checked as a request about the
    // player is: the player as stored, else the refusal. Safe from many threads at once.
    struct Authorized {
        std::optional<PlayerRow> player;
        Reply refusal;  // when there is no player
    };
    [[nodiscard]] Authorized Authorize(std::string_view userId, std::string_view authorization,
                                       std::string_view client);

private:
    RequestHandler(PlayerStore& storage, DiceSource* dice, const ServerClock& clock, GameRules rules,
                   ServerMetrics* metrics);

    struct Parsed;
    // The reply of `work`, or of the refusal or failure it throws.
    template <class Work>
    Reply Answered(const Parsed& request, Work&& work);
    // A new session beside a reply that asks for one.
    Reply Renewed(const Parsed& request, Reply reply);
    Reply Dispatch(const Parsed& request, std::string_view client);
    Reply Refused(const Parsed& request, int status, ErrCode code, const std::string& message,
                  std::int64_t retryAfterSeconds = 0, std::optional<std::int64_t> balance = std::nullopt);
    void CheckIdentity(Parsed& request, std::string_view authorization);
    // Refuses a credential that may not act for request.userId.
    void CheckCredential(Parsed& request, std::string_view authorization);
    // Refuses a device secret that may not act for the request's player, whose row is `player`.
    void CheckDevice(const Parsed& request, const PlayerRow* player);
    // Refuses a proof that failed, with 401; or with 429 once its address has failed too often.
    [[noreturn]] void FailedProof(const Parsed& request, const std::string& why);
    [[noreturn]] void ProofsHeldBack(const Parsed& request, std::int64_t wait);
    // Counts a session of a server with another key, and says so once.
    void SessionOfAnotherKey();
    // The request's player, once its credential may act for it: an unknown player is refused
    // as another device's is when players are owned, and with 404 when not.
    PlayerRow PlayerFor(const Parsed& request, const std::string& userId);
    Reply Genealogy();
    Reply Login(const Parsed& request, std::string_view client);
    Reply Game(const Parsed& request);
    // The answer kept for `key` of `player`, or none; refuses a key kept for another body.
    std::optional<Reply> AnsweredBefore(const PlayerRow& player, const RoundAnswer& asked);
    // Refuses a round past the table's limits (GameRules), with OVER_TABLE_LIMIT.
    void CheckTableLimits(const BetList& bets, std::int64_t totalBet, std::int64_t largestReturn) const;
    Reply Payment(const Parsed& request);
    Reply Fair(const Parsed& request);
    // Gives a player from before there were seeds a fresh pair.
    void Seed(PlayerRow& player);

    PlayerStore& storage_;
    DiceSource* dice_;  // null: rolls from the players' seeds
    const ServerClock& clock_;
    GameRules rules_;
    Ownership ownership_;
    ServerMetrics* metrics_;
    PlayerLocks locks_;
    NewPlayerLimit newPlayers_;
    NewPlayerLimit failedProofs_;  // the proofs that failed, by address
    std::atomic<bool> toldOfAnotherKey_{false};
    std::string genealogyReply_;
};

}  // namespace server
