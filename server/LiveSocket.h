// A player's WebSocket at a live table: the seat the table pushes to, and the listener of what
// the player sends. What the player has staked in the round and its balance, as this socket last
// heard them from the database, are kept here and go into every live_table and live_result it
// sends. The player's messages are answered one at a time, in order; their work, which waits on
// the database, runs where the server's requests run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "server/LiveTable.h"
#include "server/WebSocket.h"

namespace server {

struct LiveSocketContext {
    std::function<std::int64_t()> now;  // milliseconds since the epoch
    // Runs work that may wait on the database; inline when empty.
    std::function<void(std::function<void()>)> run;
};

class LiveSocket final : public LiveSeat, public WebSocketListener, public std::enable_shared_from_this<LiveSocket> {
public:
    LiveSocket(LiveTable& table, PlayerRow player, const std::shared_ptr<WebSocketPeer>& peer,
               const LiveSocketContext& context);

    // On the socket's thread, once: the seat taken and the table sent.
    void Open();

    void OnText(std::string text) override;
    void OnClosed() override;

    [[nodiscard]] const void* loop() const override;
    void OnLoop(std::function<void()> work) const override;
    void ShowResult(const LiveOutcome& outcome) override;
    void ShowTable(const std::shared_ptr<const LiveView>& view) override;
    void ShowTotals(const std::shared_ptr<const std::string>& message) override;

private:
    // An answer worked out away from the socket's thread.
    struct Answered {
        LiveTable::Answer answer;
        bool failed = false;  // the database failed: `answer.message` says how
    };

    void Run(std::function<void()> work);
    void OnSocket(std::function<void()> work);
    void Send(std::string text);
    void Seat(const LiveTable::Standing& standing);
    void Next();
    void Reply(const Answered& answered);

    LiveTable& table_;
    const PlayerRow player_;
    const std::weak_ptr<WebSocketPeer> peer_;
    const boost::asio::any_io_executor loop_;
    const LiveSocketContext& context_;

    // The socket's thread's own.
    bool seated_ = false;
    bool closed_ = false;
    bool busy_ = false;
    std::int64_t round_ = 0;
    LiveStakes mine_;
    std::deque<std::string> waiting_;
};

}  // namespace server
