/*
 * Turns a table's state, a round's totals, a player's stakes and a round's outcome into JSON text,
 * and a player's text back into a request. The writers share one envelope, Message, which calls
 * each one's body to fill the data object. Nothing is kept between calls, so what differs from
 * player to player comes in as arguments. ResultMessage has two paths: it builds the whole
 * document, or joins a player's balance between two halves that SplitIdleResult cut from such a
 * document earlier.
 */
#include "server/LiveMessages.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

#include "protocol/WireNames.h"

namespace server {

namespace {

namespace key = wire::key;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void String(Writer& out, std::string_view text) { out.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); }

void Amounts(Writer& out, const char* name, const BetList& amounts) {
    out.Key(name);
    out.StartArray();
    for (const std::int64_t amount : amounts) out.Int64(amount);
    out.EndArray();
}

// The text goes in as it stands, unescaped and unchecked, so it must already be a whole JSON
// array, such as HistoryJson's.
void Raw(Writer& out, const char* name, const std::string& json) {
    out.Key(name);
    out.RawValue(json.data(), json.size(), rapidjson::kArrayType);
}

// {"cmd": cmd, [errCode, message,] "data": {body}}
template <class Body>
std::string Message(const char* cmd, Body&& body, int errCode = 0, std::string_view message = {}) {
    rapidjson::StringBuffer buffer;
    Writer out(buffer);
    out.StartObject();
    out.Key(key::cmd);
    out.String(cmd);
    // An errCode of 0 leaves out both members, so a message passed with 0 is dropped.
    if (errCode != 0) {
        out.Key(key::errCode);
        out.Int(errCode);
        out.Key(key::message);
        String(out, message);
    }
    out.Key(key::data);
    out.StartObject();
    body(out);
    out.EndObject();
    out.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Settled and Voided share one name on the wire, as does any value not listed here.
const char* PhaseName(LivePhase phase) {
    switch (phase) {
        case LivePhase::Betting: return wire::live_phase::betting;
        case LivePhase::Closed: return wire::live_phase::closed;
        default: return wire::live_phase::result;
    }
}

// Milliseconds as seconds, to a tenth, whole seconds as integers.
void Seconds(Writer& out, std::int64_t milliseconds) {
    if (milliseconds % 1000 == 0) {
        out.Int64(milliseconds / 1000);
    } else {
        // Rounding happens in tenths: 12340 ms is 123.4 tenths, then 123, and goes out as 12.3;
        // 12960 ms rounds up to 130 and goes out as 13.0.
        out.Double(std::round(static_cast<double>(milliseconds) / 100.0) / 10.0);
    }
}

}  // namespace

std::string HistoryJson(const std::vector<Roll>& record) {
    std::string text = "[";
    for (const Roll& roll : record) {
        // More than the opening bracket means a roll is already written, so a comma is due; an
        // empty record gives [].
        if (text.size() > 1) text += ',';
        text += '[';
        for (std::size_t die = 0; die < roll.size(); ++die) {
            if (die > 0) text += ',';
            // One character a die, which holds only for faces 0 to 9.
            text += static_cast<char>('0' + roll[die]);
        }
        text += ']';
    }
    return text + "]";
}

std::string TableMessage(const LiveView& view, const LiveStakes& mine, std::int64_t now) {
    return Message(wire::cmd::live_table, [&](Writer& out) {
        out.Key(key::table);
        String(out, view.table);
        out.Key(key::round);
        out.Int64(view.round);
        out.Key(key::phase);
        out.String(PhaseName(view.phase));
        out.Key(key::seconds_left);
        // A phase may already be past its end when the message is written; 0 goes out then rather
        // than a negative time.
        Seconds(out, std::max<std::int64_t>(view.phaseEnds - now, 0));
        out.Key(key::window_seconds);
        Seconds(out, view.windowMs);
        out.Key(key::players);
        out.Int64(view.players);
        Amounts(out, key::totals, view.totals);
        Amounts(out, key::stakes, mine.stakes);
        out.Key(key::balance);
        out.Int64(mine.balance);
        out.Key(key::head);
        String(out, view.head);
        Raw(out, key::history, view.history);
        if (view.voided != 0) {
            out.Key(key::voided);
            out.Int64(view.voided);
        }
    });
}

std::string TotalsMessage(std::int64_t round, std::int64_t players, const BetList& totals) {
    return Message(wire::cmd::live_totals, [&](Writer& out) {
        out.Key(key::round);
        out.Int64(round);
        out.Key(key::players);
        out.Int64(players);
        Amounts(out, key::totals, totals);
    });
}

std::string StakesMessage(std::int64_t round, const LiveStakes& now, int errCode, std::string_view message) {
    return Message(
        wire::cmd::live_stakes,
        [&](Writer& out) {
            out.Key(key::round);
            out.Int64(round);
            Amounts(out, key::stakes, now.stakes);
            out.Key(key::balance);
            out.Int64(now.balance);
        },
        errCode, message);
}

// Cuts the result of a player who staked nothing around its balance, the one part that differs
// between such players. The round, dice, seed and history must be set before, since they are
// frozen into the halves. The balance is written as 0, a single character, so the first half ends
// at the colon and the second starts one past the 0; for a balance of 250, ResultMessage puts 250
// in that gap.
void SplitIdleResult(LiveOutcome& outcome) {
    const std::string whole = ResultMessage(outcome, nullptr, 0);
    // The member's name is in the document once, and no string of it holds a quote.
    std::string member = "\"";
    member += key::balance;
    member += "\":";
    const std::size_t at = whole.find(member) + member.size();
    outcome.idleBefore = std::make_shared<const std::string>(whole.substr(0, at));
    outcome.idleAfter = std::make_shared<const std::string>(whole.substr(at + 1));  // after the 0
}

// A player with stakes gets a document built in full, because the winnings depend on them.
// `balance` is written as passed and mine->balance is not read, so the caller has to bring the two
// in line first.
std::string ResultMessage(const LiveOutcome& outcome, const LivePaid* mine, std::int64_t balance) {
    if (mine == nullptr && outcome.idleBefore) return *outcome.idleBefore + std::to_string(balance) + *outcome.idleAfter;
    const BetList none{};
    const BetList& stakes = mine != nullptr ? mine->stakes : none;
    const Settlement settlement = Settle(stakes, outcome.dice, MacauPayTable());
    return Message(wire::cmd::live_result, [&](Writer& out) {
        out.Key(key::round);
        out.Int64(outcome.round);
        out.Key(key::dice);
        out.StartArray();
        for (const int face : outcome.dice) out.Int(face);
        out.EndArray();
        out.Key(key::seed);
        String(out, outcome.seed);
        out.Key(key::game_result);
        out.StartArray();
        for (std::size_t type = 0; type < kBetTypeCount; ++type) {
            if (!settlement.won[type]) continue;
            out.StartObject();
            out.Key(key::bet_type);
            out.Int64(static_cast<std::int64_t>(type));
            out.Key(key::winnings);
            out.Int64(settlement.winnings[type]);
            out.EndObject();
        }
        out.EndArray();
        out.Key(key::total_winnings);
        out.Int64(settlement.totalWinnings);
        Amounts(out, key::stakes, stakes);
        out.Key(key::balance);
        out.Int64(balance);
        Raw(out, key::history, outcome.history);
    });
}

std::variant<LiveRequest, std::string> ReadLiveRequest(std::string_view text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject()) return std::string("a message is one JSON object");
    const auto cmd = document.FindMember(key::cmd);
    if (cmd == document.MemberEnd() || !cmd->value.IsString()) return std::string("the message names no cmd");
    const std::string_view name(cmd->value.GetString(), cmd->value.GetStringLength());
    LiveRequest request;
    if (name == wire::cmd::live_clear) {
        request.clear = true;
    } else if (name != wire::cmd::live_bet) {
        return "unknown cmd \"" + std::string(name) + "\"; the table takes " + wire::cmd::live_bet + " and " +
               wire::cmd::live_clear;
    }
    const auto round = document.FindMember(key::round);
    if (round == document.MemberEnd() || !round->value.IsInt64()) return std::string("round must be a whole number");
    request.round = round->value.GetInt64();
    // A clear returns with its stakes at zero, and a stakes member sent along is not looked at.
    if (request.clear) return request;
    const auto stakes = document.FindMember(key::stakes);
    // One amount for each bet type, zeros included, so that the place alone names the type and the
    // loop below stays in range.
    if (stakes == document.MemberEnd() || !stakes->value.IsArray() || stakes->value.Size() != kBetTypeCount) {
        return "stakes must be an array of " + std::to_string(kBetTypeCount) + " amounts";
    }
    for (rapidjson::SizeType type = 0; type < kBetTypeCount; ++type) {
        const rapidjson::Value& amount = stakes->value[type];
        // Only the type is judged here: 5.0 and "5" are refused, while the size of an amount goes
        // to the caller as it stands.
        if (!amount.IsInt64()) return "stakes entry " + std::to_string(type) + " must be a whole number";
        request.stakes[type] = amount.GetInt64();
    }
    return request;
}

}  // namespace server
