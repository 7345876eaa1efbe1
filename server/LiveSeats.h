// The seats of one live table on this server, kept by the event loop each lives on, and the
// table's pushes to them. A push is one task for each loop, which serves all of that loop's
// seats, rather than one hand-over a player; a roll's results reach every loop's seats before
// any seat is sent the table's new state, so the message players wait for goes first; and the
// pushes reach each seat in the order the table made them. Seats join and leave from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

struct LiveView;
struct LiveOutcome;

// A player's socket at the table. Its Show calls run on its own event loop.
class LiveSeat {
public:
    virtual ~LiveSeat() = default;
    // The event loop the seat lives on; work handed to OnLoop runs there, the seat open or not.
    [[nodiscard]] virtual const void* loop() const = 0;
    virtual void OnLoop(std::function<void()> work) const = 0;
    // A round just settled or called off: what the player got.
    virtual void ShowResult(const LiveOutcome& outcome) = 0;
    // A change of phase, after the round's outcome when there is one.
    virtual void ShowTable(const std::shared_ptr<const LiveView>& view) = 0;
    virtual void ShowTotals(const std::shared_ptr<const std::string>& message) = 0;  // a live_totals document
};

class LiveSeats {
public:
    LiveSeats();
    void Add(const std::shared_ptr<LiveSeat>& seat);
    void Remove(const LiveSeat* seat);
    [[nodiscard]] std::size_t size() const;

    // A change of phase, with the round's outcome when it was just settled or called off.
    void Show(std::shared_ptr<const LiveView> view, std::shared_ptr<const LiveOutcome> outcome);
    void ShowTotals(std::shared_ptr<const std::string> message);

private:
    struct Line;
    struct Push;
    using Group = std::vector<std::shared_ptr<LiveSeat>>;

    void Begin(std::shared_ptr<Push> push);
    static void Start(const std::shared_ptr<Push>& push);
    // Every loop has run the push's first part: its second goes out, then the pushes after it.
    static void Finish(const std::shared_ptr<Push>& push);
    static void Post(const Group& group, std::function<void()> work);

    mutable std::mutex mutex_;
    std::unordered_map<const void*, std::unordered_map<const LiveSeat*, std::shared_ptr<LiveSeat>>> loops_;
    std::size_t count_ = 0;
    const std::shared_ptr<Line> line_;
};

}  // namespace server
