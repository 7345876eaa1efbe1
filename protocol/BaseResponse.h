// The answers of the game server. Every answer is first read as a BaseResponse, to learn its
// cmd, then as the class that cmd names (ResponseDecoder.h). A member the answer leaves out
// keeps its initial value: absent for strings, lists and records, 0, or the earliest date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "protocol/GameRecord.h"

class BaseResponse {
public:
    BaseResponse() = default;
    BaseResponse(const BaseResponse&) = default;
    BaseResponse& operator=(const BaseResponse&) = default;
    virtual ~BaseResponse() = default;

    std::optional<std::string> cmd;
};

// One winning bet type of a round.
class ResultItem {
public:
    ResultItem() = default;
    ResultItem(std::int64_t type, std::int64_t value) : bet_type(type), winnings(value) {}

    std::int64_t bet_type = 0;  // a value of Constants::eGameType
    std::int64_t winnings = 0;
};

// The seed in play, of servers whose rolls the player can check: the SHA-256 the server
// committed to, the client seed, and the nonce of a round (of the next round, at login).
class FairSeed {
public:
    std::optional<std::string> commitment;
    std::optional<std::string> client_seed;
    std::int64_t nonce = 0;
};

// The table's limits; 0 where there is none.
class TableLimits {
public:
    std::int64_t min_stake = 0;        // on a spot staked at all
    std::int64_t max_stake = 0;        // on a spot
    std::int64_t max_round_stake = 0;  // on the table in one round
    std::int64_t max_payout = 0;       // what a round may pay back
};

class Response_Genealogy : public BaseResponse {
public:
    struct Data {
        std::optional<std::vector<std::int64_t>> game_genealogy;  // payout multiplier per bet type
        std::optional<std::string> client_build_version;          // lowest client version accepted
        std::optional<TableLimits> table_limits;                  // none from a server without limits
    };
    std::optional<Data> data;
};

class Response_Login : public BaseResponse {
public:
    struct Data {
        std::optional<std::string> user_id;
        std::optional<std::string> user_name;
        std::int64_t user_money = 0;
        std::optional<GameRecord> game_record;
        std::int64_t record_view_count = 0;
        std::optional<FairSeed> fair;
    };
    std::optional<Data> data;
    // A refusal (another device's player, too many new players) has no data, but these.
    std::int64_t errCode = 0;
    std::optional<std::string> message;
};

class Response_Game : public BaseResponse {
public:
    struct Data {
        std::optional<std::string> user_id;
        std::int64_t user_money = 0;  // after the round
        std::int64_t total_winnings = 0;
        std::optional<std::vector<std::int64_t>> dice;
        std::optional<GameRecord> game_record;
        std::optional<std::vector<std::optional<ResultItem>>> game_result;
        std::optional<FairSeed> fair;  // nonce: this round's
    };
    std::optional<Data> data;
    // A refusal has these, and data only when the server knows the player's balance: its
    // user_money, and nothing else.
    std::int64_t errCode = 0;
    std::optional<std::string> message;
};

// The seed that was in play, revealed, and the one that follows it. A refusal has no data,
// but the server's errCode and message.
class Response_Fair : public BaseResponse {
public:
    struct Previous {
        std::optional<std::string> server_seed;  // hex
        std::optional<std::string> commitment;
        std::optional<std::string> client_seed;
        std::int64_t rounds = 0;
    };
    struct Data {
        std::optional<Previous> previous;
        std::optional<FairSeed> current;
    };
    std::optional<Data> data;
    std::int64_t errCode = 0;
    std::optional<std::string> message;
};

class Response_Payment : public BaseResponse {
public:
    struct Data {
        std::optional<std::string> state;  // "success" when the payment was booked
        std::int64_t money = 0;
        std::int64_t total_money = 0;  // the balance after the payment
        std::int64_t ad_view_max = 0;
        std::int64_t ad_view_count = 0;
        std::int64_t record_view_count = 0;
        engine::DateTime ad_view_renewal_time = engine::kDateTimeMin;  // on the server's clock
        engine::DateTime svr_date = engine::kDateTimeMin;
    };
    std::optional<Data> data;
    // A refusal has no data, but these.
    std::int64_t errCode = 0;
    std::optional<std::string> message;
};
