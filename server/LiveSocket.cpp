/*
 * Seats one player's socket at a table, passes on what the table pushes and answers bets and
 * clears one after another. Work that may wait on the database goes out through Run and comes back
 * through OnSocket, so the round, stakes, flags and queue stay on the socket's thread and need no
 * lock. Open reads the player's standing and Seat joins the table with it. From then on OnText
 * queues, Next takes one message out, and Reply sends its answer and calls Next again.
 */
#include "server/LiveSocket.h"

#include <boost/asio/post.hpp>

#include <utility>
#include <variant>

#include "protocol/WireNames.h"
#include "server/LiveMessages.h"

namespace server {

namespace {

// Messages a player may have waiting for their answers; more at once close the socket.
constexpr std::size_t kMostWaiting = 16;
// The errCode of a message that cannot be read, and of a database that cannot be reached.
constexpr int kUnreadable = 103;
constexpr int kNoDatabase = 101;

}  // namespace

// `context` is kept by reference and has to outlive the socket. The executor is copied out of the
// peer so that OnLoop still works once the peer, held weakly, is gone.
LiveSocket::LiveSocket(LiveTable& table, PlayerRow player, const std::shared_ptr<WebSocketPeer>& peer,
                       const LiveSocketContext& context)
    : table_(table), player_(std::move(player)), peer_(peer), loop_(peer->executor()), context_(context) {}

const void* LiveSocket::loop() const { return &boost::asio::query(loop_, boost::asio::execution::context); }

void LiveSocket::OnLoop(std::function<void()> work) const { boost::asio::post(loop_, std::move(work)); }

void LiveSocket::Run(std::function<void()> work) {
    if (context_.run) {
        context_.run(std::move(work));
    } else {
        work();
    }
}

void LiveSocket::OnSocket(std::function<void()> work) {
    if (auto peer = peer_.lock()) peer->Post(std::move(work));
}

void LiveSocket::Send(std::string text) {
    if (auto peer = peer_.lock()) peer->Send(std::make_shared<const std::string>(std::move(text)));
}

void LiveSocket::Open() {
    Run([self = shared_from_this()] {
        try {
            const LiveTable::Standing standing = self->table_.StakesOf(self->player_);
            self->OnSocket([self, standing] { self->Seat(standing); });
        } catch (const std::exception&) {
            // A database that cannot be reached now: the player comes back.
            if (auto peer = self->peer_.lock()) peer->Close();
        }
    });
}

void LiveSocket::Seat(const LiveTable::Standing& standing) {
    // The socket may have closed while the database was read; sitting now would come after
    // OnClosed's Leave, and no later one would follow.
    if (closed_) return;
    const std::shared_ptr<const LiveView> view = table_.Sit(shared_from_this());
    if (!view) {
        if (auto peer = peer_.lock()) peer->Close();
        return;
    }
    seated_ = true;
    round_ = view->round;
    mine_ = standing.stakes;
    // The standing was read before Sit, so the table may have moved on: stakes of round 7 are
    // dropped when the view shows round 8, while the balance stays.
    if (standing.round != view->round) mine_.stakes = {};
    Send(TableMessage(*view, mine_, context_.now()));
    if (!waiting_.empty() && !busy_) Next();
}

void LiveSocket::ShowTotals(const std::shared_ptr<const std::string>& message) {
    if (auto peer = peer_.lock(); peer && seated_ && !closed_) peer->Send(message);
}

void LiveSocket::ShowResult(const LiveOutcome& outcome) {
    if (!seated_ || closed_ || outcome.round != round_) return;
    const auto paid = outcome.paid.find(player_.userId);
    const LivePaid* mine = paid != outcome.paid.end() ? &paid->second : nullptr;
    if (mine != nullptr) {
        mine_.stakes = mine->stakes;
        mine_.balance = mine->balance;
    }
    // A called-off round sends no live_result; the balance just stored goes out with the ShowTable
    // that follows.
    if (outcome.voided) return;
    auto peer = peer_.lock();
    if (!peer) return;
    if (mine == nullptr && outcome.idleBefore) {
        peer->Send(outcome.idleBefore, std::to_string(mine_.balance), outcome.idleAfter);
    } else {
        peer->Send(std::make_shared<const std::string>(ResultMessage(outcome, mine, mine_.balance)));
    }
}

void LiveSocket::ShowTable(const std::shared_ptr<const LiveView>& view) {
    if (!seated_ || closed_) return;
    if (view->round != round_) {
        round_ = view->round;
        mine_.stakes = {};
    }
    Send(TableMessage(*view, mine_, context_.now()));
}

void LiveSocket::OnText(std::string text) {
    if (closed_) return;
    // The message being answered is already off the queue, so one in hand and 16 waiting are
    // allowed; the next one closes the socket.
    if (waiting_.size() >= kMostWaiting) {
        if (auto peer = peer_.lock()) peer->Close();
        return;
    }
    waiting_.push_back(std::move(text));
    if (seated_ && !busy_) Next();
}

void LiveSocket::Next() {
    if (closed_ || waiting_.empty()) {
        busy_ = false;
        return;
    }
    // Stays set until Next finds the queue empty or the socket closed, so that OnText cannot start
    // a second request beside the first.
    busy_ = true;
    const std::string text = std::move(waiting_.front());
    waiting_.pop_front();
    std::variant<LiveRequest, std::string> read = ReadLiveRequest(text);
    if (const auto* why = std::get_if<std::string>(&read)) {
        Send(StakesMessage(round_, mine_, kUnreadable, *why));
        return Next();
    }
    Run([self = shared_from_this(), request = std::get<LiveRequest>(read)] {
        Answered answered;
        try {
            answered.answer = request.clear ? self->table_.Clear(self->player_, request.round)
                                            : self->table_.Bet(self->player_, request.round, request.stakes);
        } catch (const std::exception& error) {
            answered.failed = true;
            answered.answer.round = request.round;
            answered.answer.message = std::string(error.what()) + "; nothing was taken";
        }
        self->OnSocket([self, answered = std::move(answered)] { self->Reply(answered); });
    });
}

void LiveSocket::Reply(const Answered& answered) {
    if (closed_) return;
    const LiveTable::Answer& answer = answered.answer;
    if (answered.failed) {
        Send(StakesMessage(round_, mine_, kNoDatabase, answer.message));
    } else {
        // A bet for round 7 may be answered when the socket already shows round 8: the answer is
        // sent, but must not overwrite the stakes of round 8.
        if (answer.round == round_) mine_ = answer.now;
        Send(StakesMessage(answer.round, answer.now, answer.errCode, answer.message));
    }
    Next();
}

void LiveSocket::OnClosed() {
    // Work still under way keeps the socket alive and may yet come back to Seat or Reply, which
    // stop at this flag.
    closed_ = true;
    waiting_.clear();
    table_.Leave(this);
}

}  // namespace server
