#include "table/LiveRoundChannel.h"

#include <utility>
#include <variant>

#include "engine/Log.h"
#include "lang/Text.h"
#include "protocol/FairDice.h"
#include "protocol/LiveChain.h"
#include "protocol/LiveMessages.h"
#include "protocol/WebForm.h"
#include "protocol/WireNames.h"
#include "table/RefusalText.h"

namespace table {


LiveRoundChannel::LiveRoundChannel() = default;

LiveRoundChannel::~LiveRoundChannel() = default;

std::string LiveRoundChannel::AddressOf(const std::string& serverUrl, const std::string& table,
                                        const std::string& playerId) {
    std::string base = serverUrl;
    if (base.starts_with("https://")) {
        base = "wss://" + base.substr(8);
    } else if (base.starts_with("http://")) {
        base = "ws://" + base.substr(7);
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    WebForm query;
    query.AddField(wire::live::table_query, table);
    query.AddField(wire::live::player_query, playerId);
    return base + wire::live::path + "?" + query.Encode();
}

void LiveRoundChannel::Configure(SocketMaker makeSocket, Address address, Headers headers) {
    makeSocket_ = std::move(makeSocket);
    address_ = std::move(address);
    headers_ = std::move(headers);
}

void LiveRoundChannel::Join() {
    wanted_ = true;
    Rejoin();
}

void LiveRoundChannel::Rejoin() {
    if (!wanted_ || !makeSocket_ || joined_) return;
    socket_ = makeSocket_();
    if (!socket_) return;
    joined_ = true;
    auto self = engine::MakeHandle(this);
    platform::LiveSocket::Handlers handlers;
    handlers.opened = [self] {
        if (LiveRoundChannel* channel = self.get()) channel->backoff_.Reset();
    };
    handlers.message = [self](std::string text) {
        if (LiveRoundChannel* channel = self.get()) channel->OnMessage(text);
    };
    handlers.closed = [self](std::string why) {
        if (LiveRoundChannel* channel = self.get()) channel->OnClosed(why);
    };
    socket_->Open(address_(), headers_ ? headers_() : std::vector<platform::HttpHeader>{}, std::move(handlers));
}

void LiveRoundChannel::OnClosed(const std::string& why) {
    joined_ = false;
    const double seconds = backoff_.Next();
    engine::Log::Warning("live table: " + why + "; joining again in " + std::to_string(seconds) + " s");
    if (replies_ != nullptr) replies_->Lost(lang::Mark("The live table's connection was lost."));
    if (wanted_) Invoke(&LiveRoundChannel::Rejoin, seconds);
}

void LiveRoundChannel::OnDestroy() {
    wanted_ = false;
    socket_.reset();
    if (Replies* replies = std::exchange(replies_, nullptr)) replies->ChannelGone();
}

void LiveRoundChannel::Bet(const std::vector<std::int64_t>& added) {
    if (socket_) socket_->Send(protocol::live::EncodeBet(table_.round, added));
}

void LiveRoundChannel::Clear() {
    if (socket_) socket_->Send(protocol::live::EncodeClear(table_.round));
}

void LiveRoundChannel::OnMessage(const std::string& text) {
    std::optional<protocol::live::Message> message = protocol::live::Decode(text);
    if (!message) {
        engine::Log::Warning("live table: a message that is none of the table's");
        return;
    }
    if (auto* state = std::get_if<protocol::live::TableState>(&*message)) {
        TakeState(*state);
    } else if (auto* totals = std::get_if<protocol::live::Totals>(&*message)) {
        table_.players = totals->players;
        table_.totals = totals->totals;
        if (replies_ != nullptr) replies_->Table(table_, std::nullopt);
    } else if (auto* stakes = std::get_if<protocol::live::Stakes>(&*message)) {
        table_.stakes = stakes->stakes;
        table_.balance = stakes->balance;
        std::optional<std::string> refused;
        if (stakes->errCode != 0) {
            // In English, as the model carries it; the presenter shows it from the catalogs.
            refused = RefusalText(stakes->errCode, stakes->message.value_or(lang::Mark("The table did not take the bet.")))
                          .english();
        }
        if (replies_ != nullptr) replies_->Table(table_, refused);
    } else if (auto* result = std::get_if<protocol::live::Result>(&*message)) {
        TakeResult(*result);
    }
}

void LiveRoundChannel::TakeState(const protocol::live::TableState& state) {
    if (!chain_ || state.table != tableId_) chain_ = std::make_unique<protocol::live::ChainCheck>(state.table);
    tableId_ = state.table;
    head_ = state.head;
    chain_->Head(state.round, state.head);
    table_.round = state.round;
    table_.betting = state.phase == wire::live_phase::betting;
    table_.secondsLeft = state.secondsLeft;
    table_.players = state.players;
    table_.stakes = state.stakes;
    table_.balance = state.balance;
    table_.totals = state.totals;
    if (replies_ != nullptr) replies_->Table(table_, std::nullopt);
}

void LiveRoundChannel::TakeResult(const protocol::live::Result& result) {
    // Each roll is checked against the chain the table committed to: its seed hashes back to
    // the seed before it (the head for the chain's first), and its dice are that seed's.
    protocol::fair::Roll dice{};
    for (std::size_t i = 0; i < dice.size() && i < result.dice.size(); ++i) dice[i] = static_cast<int>(result.dice[i]);
    const protocol::live::ChainCheck::Verdict verdict = chain_->Check(result.round, result.seed, dice);
    rolls_.table = tableId_;
    rolls_.head = head_;
    rolls_.lastRound = result.round;
    rolls_.lastIndex = protocol::live::PlaceOf(result.round).index;
    rolls_.lastSeed = result.seed;
    if (verdict.checked && verdict.verified && result.dice.size() == dice.size()) {
        ++rolls_.checked;
    } else {
        const std::string why = "the roll of round " + std::to_string(result.round) +
                                " does not follow from the table's seed chain" +
                                (verdict.why.empty() ? "" : ": " + verdict.why);
        if (rolls_.mismatch.empty()) rolls_.mismatch = why;
        engine::Log::Error("live table: " + why);
    }
    table_.betting = false;
    table_.stakes = result.stakes;
    table_.balance = result.balance;
    PlayedRound played;
    played.dice = result.dice;
    for (const protocol::live::Win& win : result.wins) played.wins.push_back({win.betType, win.winnings});
    played.balance = result.balance;
    played.winnings = result.totalWinnings;
    played.record = result.history;
    played.stakes = result.stakes;
    if (replies_ != nullptr) replies_->Played(played);
}

}  // namespace table
