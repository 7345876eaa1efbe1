// The requests to the game server whose answers the table awaits, one of each kind at a
// time. Each send takes a ticket; an answer for a ticket given up on is ignored. When the
// exchange fails (the server not reached, or no answer of the game) or no answer comes in
// time, the request's lost() runs instead, once, told which. Payments of different kinds
// may overlap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Routine.h"

namespace engine {
class Component;
}
class BaseRequest;
class BaseResponse;

namespace table {

class AwaitedRequests {
public:
    enum class Kind { Genealogy, Login, Game, RecordView, AdInfo, AdView, Fair, Count };
    using Answered = std::function<void(std::unique_ptr<BaseResponse>)>;
    enum class Lost { TimedOut, NotReached, Untrusted, Unreadable };
    using LostCall = std::function<void(Lost why)>;

    // owner runs the time-outs and outlives every request: answers after it is gone are dropped.
    explicit AwaitedRequests(engine::Component& owner) : owner_(owner) {}
    AwaitedRequests(const AwaitedRequests&) = delete;
    AwaitedRequests& operator=(const AwaitedRequests&) = delete;

    // Sends through the network manager; lost() runs when no answer came within the time
    // out. False when nothing could be sent, and then lost() runs on the next frame. A round
    // asked for again goes under the key it was first sent with (roundKey; empty: a new one),
    // as its try `attempt`.
    bool Send(Kind kind, const BaseRequest& request, double timeoutSeconds, Answered answered, LostCall lost,
              std::string roundKey = {}, int attempt = 1);
    [[nodiscard]] bool Awaiting() const;
    [[nodiscard]] bool Awaiting(Kind kind) const { return (*tickets_)[static_cast<std::size_t>(kind)] != 0; }

private:
    engine::Routine WatchAnswer(Kind kind, std::uint64_t ticket, double seconds, std::shared_ptr<LostCall> lost);
    // Whether ticket is the one awaited for kind among tickets; it is then no longer awaited.
    static bool Take(std::uint64_t* tickets, Kind kind, std::uint64_t ticket);

    engine::Component& owner_;
    // An array in a shared block, as libc++ 14 (the web build's) has no shared_ptr<T[]> yet.
    using Tickets = std::array<std::uint64_t, static_cast<std::size_t>(Kind::Count)>;
    std::shared_ptr<Tickets> tickets_ = std::make_shared<Tickets>();
    std::uint64_t nextTicket_ = 1;
};

}  // namespace table
