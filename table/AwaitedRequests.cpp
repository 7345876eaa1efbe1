/*
 * Gives each request at most one ending: its answer, a reported failure or the time-out. Send puts
 * a fresh ticket in the slot of the request's kind, and all three endings must win it through
 * Take, which clears the slot for the first to come. A second Send of the same kind overwrites the
 * slot, so neither callback of the earlier request runs any more.
 */
#include "table/AwaitedRequests.h"

#include "engine/Component.h"
#include "engine/Log.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"
#include "protocol/NetworkManager.h"

namespace table {

bool AwaitedRequests::Send(Kind kind, const BaseRequest& request, double timeoutSeconds, Answered answered,
                           LostCall lost, std::string roundKey, int attempt) {
    // Tickets count from 1, which leaves 0 in a slot to mean that nothing is awaited.
    const std::uint64_t ticket = nextTicket_++;
    (*tickets_)[static_cast<std::size_t>(kind)] = ticket;
    NetworkManager* network = NetworkManager::Instance();
    // The tickets are shared with the answer, which may come after the table is gone.
    std::weak_ptr<Tickets> tickets = tickets_;
    auto taken = [tickets, kind, ticket] {
        std::shared_ptr<Tickets> held = tickets.lock();
        return held && Take(held->data(), kind, ticket);
    };
    // Only the watch coroutine keeps a strong reference to the lost call; the failure callback
    // holds a weak one.
    auto shared = std::make_shared<LostCall>(std::move(lost));
    std::weak_ptr<LostCall> failed = shared;
    bool sent = network != nullptr &&
                network->Send(
                    request,
                    [taken, answered = std::move(answered)](std::unique_ptr<BaseResponse> answer) {
                        if (taken()) answered(std::move(answer));
                    },
                    [taken, failed](NetworkManager::Failure failure) {
                        std::shared_ptr<LostCall> call = failed.lock();
                        if (!call || !taken()) return;
                        (*call)(failure == NetworkManager::Failure::NotReached  ? Lost::NotReached
                                : failure == NetworkManager::Failure::Untrusted ? Lost::Untrusted
                                                                                 : Lost::Unreadable);
                    },
                    std::move(roundKey), attempt);
    if (!sent) engine::Log::Error("request not sent: no network manager or no valid server address");
    // An unsent request takes the same path with a wait of 0, so lost() gets TimedOut after Send
    // has returned, and the kind counts as awaited until then.
    owner_.StartCoroutine(WatchAnswer(kind, ticket, sent ? timeoutSeconds : 0, std::move(shared)), "WatchAnswer");
    return sent;
}

bool AwaitedRequests::Awaiting() const {
    for (std::size_t i = 0; i < static_cast<std::size_t>(Kind::Count); ++i) {
        if ((*tickets_)[i] != 0) return true;
    }
    return false;
}

bool AwaitedRequests::Take(std::uint64_t* tickets, Kind kind, std::uint64_t ticket) {
    std::uint64_t& awaited = tickets[static_cast<std::size_t>(kind)];
    // A late answer must not end a newer request: with 8 awaited, ticket 7 fails here and the slot
    // keeps its 8.
    if (awaited != ticket) return false;
    awaited = 0;
    return true;
}

engine::Routine AwaitedRequests::WatchAnswer(Kind kind, std::uint64_t ticket, double seconds,
                                             std::shared_ptr<LostCall> lost) {
    // An answer does not cancel this wait; the watch sleeps to its end and then finds the slot
    // cleared or holding a newer ticket.
    co_await engine::WaitForSecondsRealtime{seconds};
    // The watch holds lost() alive: once it ends, a failure reported later has no one to tell.
    if (Take(tickets_->data(), kind, ticket)) (*lost)(Lost::TimedOut);
}

}  // namespace table
