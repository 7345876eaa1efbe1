// The live table's channel: one WebSocket to the game server's shared table. It hands the
// round model where the table stands, each answer to a bet and each roll, sends the bets as
// they are made, and joins again after a dropped socket, with the wait growing as the
// game's requests' does; the table's first word after a join says where the stakes stand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "platform/HttpRequest.h"
#include "platform/LiveSocket.h"
#include "table/RetryBackoff.h"
#include "table/RoundChannel.h"

namespace protocol::live {
struct TableState;
struct Result;
class ChainCheck;
}  // namespace protocol::live

namespace table {

class LiveRoundChannel final : public engine::Component, public RoundChannel {
public:
    using SocketMaker = std::function<std::unique_ptr<platform::LiveSocket>()>;
    // The socket's address and the headers of its opening, asked at each join: the player
    // and its proof may change between them.
    using Address = std::function<std::string()>;
    using Headers = std::function<std::vector<platform::HttpHeader>()>;

    LiveRoundChannel();
    ~LiveRoundChannel() override;

    void Configure(SocketMaker makeSocket, Address address, Headers headers);
    // Opens the socket; after a drop it opens again by itself.
    void Join();
    [[nodiscard]] bool joined() const { return joined_; }

    void Bind(Replies* replies) override { replies_ = replies; }
    void Send(const RoundBet&) override {}
    [[nodiscard]] bool Shared() const override { return true; }
    void Bet(const std::vector<std::int64_t>& added) override;
    void Clear() override;

    // The table's seed chain: its head, and whether every roll seen so far checked out.
    [[nodiscard]] const std::string& chainHead() const { return head_; }
    [[nodiscard]] bool rollsCheck() const { return rolls_.mismatch.empty(); }
    [[nodiscard]] const SharedRolls* Rolls() const override { return &rolls_; }

    // The socket's address of a game server's base URL: ws:// for http://, wss:// for https://.
    [[nodiscard]] static std::string AddressOf(const std::string& serverUrl, const std::string& table,
                                               const std::string& playerId);

protected:
    void OnDestroy() override;

private:
    void Rejoin();
    void OnMessage(const std::string& text);
    void OnClosed(const std::string& why);
    void TakeState(const protocol::live::TableState& state);
    void TakeResult(const protocol::live::Result& result);

    SocketMaker makeSocket_;
    Address address_;
    Headers headers_;
    std::unique_ptr<platform::LiveSocket> socket_;
    Replies* replies_ = nullptr;
    RetryBackoff backoff_;
    bool joined_ = false;
    bool wanted_ = false;  // the player is at the table: a drop joins again
    SharedTable table_;
    std::string head_;
    std::string tableId_;
    std::unique_ptr<protocol::live::ChainCheck> chain_;  // the rolls seen, checked against their chains
    SharedRolls rolls_;
};

}  // namespace table
