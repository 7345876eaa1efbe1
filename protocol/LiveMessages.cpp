/*
 * Turns the table's JSON into one of the Message structs and the player's bets and clears into
 * JSON. Decode parses the text, picks the struct by cmd and fills it from the data object through
 * the small readers, which give 0 or an empty value for a field that is absent or of the wrong
 * type. So a message is refused for its frame (bad JSON, no data object, an unknown cmd), not for
 * a single field. Both encoders start from Command and close the object themselves.
 */
#include "protocol/LiveMessages.h"

#include <rapidjson/document.h>

#include "protocol/JsonText.h"
#include "protocol/WireNames.h"

namespace protocol::live {

namespace {

using Value = rapidjson::Value;

// The pointer leads into the parsed document and is good only while that lives. The type is tested
// first because FindMember may only be called on an object.
const Value* Member(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::int64_t Integer(const Value& object, const char* name) {
    const Value* value = Member(object, name);
    // A number written with a fraction or exponent, such as 5.0, is held as a double by RapidJSON
    // and so reads as 0 here.
    return value != nullptr && value->IsInt64() ? value->GetInt64() : 0;
}

double Number(const Value& object, const char* name) {
    const Value* value = Member(object, name);
    return value != nullptr && value->IsNumber() ? value->GetDouble() : 0;
}

std::string Text(const Value& object, const char* name) {
    const Value* value = Member(object, name);
    // The length is passed along so that a string with an escaped NUL in it is not cut short.
    return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                                 : std::string();
}

// A list of integers; entries that are none count as 0.
std::vector<std::int64_t> Integers(const Value& object, const char* name) {
    std::vector<std::int64_t> list;
    const Value* value = Member(object, name);
    if (value == nullptr || !value->IsArray()) return list;
    list.reserve(value->Size());
    // A bad entry still takes its place, since the position is the bet type: [5, "x", 7] gives 5,
    // 0, 7.
    for (const Value& entry : value->GetArray()) list.push_back(entry.IsInt64() ? entry.GetInt64() : 0);
    return list;
}

std::vector<std::vector<std::int64_t>> Rolls(const Value& object, const char* name) {
    std::vector<std::vector<std::int64_t>> rolls;
    const Value* value = Member(object, name);
    if (value == nullptr || !value->IsArray()) return rolls;
    for (const Value& roll : value->GetArray()) {
        // An entry that is no list is dropped whole, while a bad face within a roll counts as 0:
        // [[1,2,3], 7, [4,"x",6]] gives {1,2,3} and {4,0,6}.
        if (!roll.IsArray()) continue;
        std::vector<std::int64_t> faces;
        for (const Value& face : roll.GetArray()) faces.push_back(face.IsInt64() ? face.GetInt64() : 0);
        rolls.push_back(std::move(faces));
    }
    return rolls;
}

}  // namespace

std::optional<Message> Decode(std::string_view text) {
    rapidjson::Document document;
    // With the size given, the view need not end in a NUL.
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject()) return std::nullopt;
    const std::string cmd = Text(document, wire::key::cmd);
    const Value* data = Member(document, wire::key::data);
    if (data == nullptr || !data->IsObject()) return std::nullopt;
    if (cmd == wire::cmd::live_table) {
        TableState state;
        state.table = Text(*data, wire::key::table);
        state.round = Integer(*data, wire::key::round);
        state.phase = Text(*data, wire::key::phase);
        state.secondsLeft = Number(*data, wire::key::seconds_left);
        state.windowSeconds = Number(*data, wire::key::window_seconds);
        state.players = Integer(*data, wire::key::players);
        state.totals = Integers(*data, wire::key::totals);
        state.stakes = Integers(*data, wire::key::stakes);
        state.balance = Integer(*data, wire::key::balance);
        state.head = Text(*data, wire::key::head);
        state.history = Rolls(*data, wire::key::history);
        return state;
    }
    if (cmd == wire::cmd::live_totals) {
        return Totals{Integer(*data, wire::key::round), Integer(*data, wire::key::players),
                      Integers(*data, wire::key::totals)};
    }
    if (cmd == wire::cmd::live_stakes) {
        // The error code and the message are read from the outer object, beside cmd, and the rest
        // from data. The values are matched to the members of Stakes by order, so the two must
        // change together.
        Stakes stakes{Integer(*data, wire::key::round), Integers(*data, wire::key::stakes),
                      Integer(*data, wire::key::balance), Integer(document, wire::key::errCode), std::nullopt};
        // Left unset when there is no message, which keeps that apart from a message that is
        // empty.
        if (const Value* message = Member(document, wire::key::message); message != nullptr && message->IsString()) {
            stakes.message = std::string(message->GetString(), message->GetStringLength());
        }
        return stakes;
    }
    if (cmd == wire::cmd::live_result) {
        Result result;
        result.round = Integer(*data, wire::key::round);
        result.dice = Integers(*data, wire::key::dice);
        result.seed = Text(*data, wire::key::seed);
        if (const Value* items = Member(*data, wire::key::game_result); items != nullptr && items->IsArray()) {
            for (const Value& item : items->GetArray()) {
                // A win that is no object is skipped; one lacking a field is kept with 0 there.
                if (item.IsObject()) result.wins.push_back({Integer(item, wire::key::bet_type), Integer(item, wire::key::winnings)});
            }
        }
        result.totalWinnings = Integer(*data, wire::key::total_winnings);
        result.stakes = Integers(*data, wire::key::stakes);
        result.balance = Integer(*data, wire::key::balance);
        result.history = Rolls(*data, wire::key::history);
        return result;
    }
    return std::nullopt;
}

namespace {

// Writes cmd and round and leaves the object open, so that the caller can add members; the caller
// must write the closing brace.
std::string Command(const char* cmd, std::int64_t round) {
    std::string out = "{";
    AppendJsonString(out, wire::key::cmd);
    out += ':';
    AppendJsonString(out, cmd);
    out += ',';
    AppendJsonString(out, wire::key::round);
    out += ':';
    AppendJsonInteger(out, round);
    return out;
}

}  // namespace

std::string EncodeBet(std::int64_t round, const std::vector<std::int64_t>& added) {
    std::string out = Command(wire::cmd::live_bet, round);
    out += ',';
    AppendJsonString(out, wire::key::stakes);
    out += ':';
    // The pointer is never null, so an empty bet does not go out as an absent list.
    AppendJsonIntegerList(out, &added);
    out += '}';
    return out;
}

std::string EncodeClear(std::int64_t round) { return Command(wire::cmd::live_clear, round) + "}"; }

}  // namespace protocol::live
