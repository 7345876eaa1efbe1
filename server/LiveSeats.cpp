#include "server/LiveSeats.h"

#include <atomic>
#include <deque>
#include <utility>

namespace server {

// The order of one table's pushes, shared with the tasks on the loops so that it outlives the
// table while they run.
struct LiveSeats::Line {
    std::mutex mutex;
    bool inFlight = false;  // a push's first part is on its way: later pushes wait for its end
    std::deque<std::shared_ptr<Push>> waiting;
};

struct LiveSeats::Push {
    std::shared_ptr<Line> line;
    std::vector<Group> groups;             // the seats as they were when the table made the push
    std::function<void(LiveSeat&)> first;  // on every loop before `then` on any; may be empty
    std::function<void(LiveSeat&)> then;
    std::atomic<std::size_t> left{0};  // loops yet to run `first`
};

LiveSeats::LiveSeats() : line_(std::make_shared<Line>()) {}

void LiveSeats::Add(const std::shared_ptr<LiveSeat>& seat) {
    std::lock_guard lock(mutex_);
    if (loops_[seat->loop()].emplace(seat.get(), seat).second) ++count_;
}

void LiveSeats::Remove(const LiveSeat* seat) {
    std::lock_guard lock(mutex_);
    const auto loop = loops_.find(seat->loop());
    if (loop == loops_.end() || loop->second.erase(seat) == 0) return;
    --count_;
    if (loop->second.empty()) loops_.erase(loop);
}

std::size_t LiveSeats::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void LiveSeats::Show(std::shared_ptr<const LiveView> view, std::shared_ptr<const LiveOutcome> outcome) {
    auto push = std::make_shared<Push>();
    if (outcome) push->first = [outcome = std::move(outcome)](LiveSeat& seat) { seat.ShowResult(*outcome); };
    push->then = [view = std::move(view)](LiveSeat& seat) { seat.ShowTable(view); };
    Begin(std::move(push));
}

void LiveSeats::ShowTotals(std::shared_ptr<const std::string> message) {
    auto push = std::make_shared<Push>();
    push->then = [message = std::move(message)](LiveSeat& seat) { seat.ShowTotals(message); };
    Begin(std::move(push));
}

void LiveSeats::Begin(std::shared_ptr<Push> push) {
    push->line = line_;
    {
        std::lock_guard lock(mutex_);
        push->groups.reserve(loops_.size());
        for (const auto& [loop, seats] : loops_) {
            Group& group = push->groups.emplace_back();
            group.reserve(seats.size());
            for (const auto& [raw, seat] : seats) group.push_back(seat);
        }
    }
    {
        std::lock_guard lock(line_->mutex);
        if (line_->inFlight) return line_->waiting.push_back(std::move(push));
        line_->inFlight = push->first != nullptr;
    }
    Start(push);
}

void LiveSeats::Start(const std::shared_ptr<Push>& push) {
    if (!push->first) {
        for (std::size_t i = 0; i < push->groups.size(); ++i) {
            Post(push->groups[i], [push, i] {
                for (const auto& seat : push->groups[i]) push->then(*seat);
            });
        }
        return;
    }
    if (push->groups.empty()) return Finish(push);
    push->left = push->groups.size();
    for (std::size_t i = 0; i < push->groups.size(); ++i) {
        Post(push->groups[i], [push, i] {
            for (const auto& seat : push->groups[i]) push->first(*seat);
            if (push->left.fetch_sub(1) == 1) Finish(push);
        });
    }
}

void LiveSeats::Finish(const std::shared_ptr<Push>& push) {
    push->first = nullptr;
    Start(push);
    Line& line = *push->line;
    std::unique_lock lock(line.mutex);
    while (!line.waiting.empty()) {
        const std::shared_ptr<Push> next = std::move(line.waiting.front());
        line.waiting.pop_front();
        lock.unlock();
        Start(next);
        if (next->first) return;  // its own Finish goes on with the rest
        lock.lock();
    }
    line.inFlight = false;
}

void LiveSeats::Post(const Group& group, std::function<void()> work) { group.front()->OnLoop(std::move(work)); }

}  // namespace server
