// The process's one thread for file work that must not hold up a frame: work handed in runs
// there in the order it was handed in. Whoever needs the files as that work leaves them waits
// for its ticket (or for everything); the thread finishes what it was given before it goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class BackgroundFileWriter {
public:
    using Ticket = std::uint64_t;

    // Started at its first use, joined at exit.
    static BackgroundFileWriter& Shared();

    BackgroundFileWriter();
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    Ticket Run(std::function<void()> work);
    [[nodiscard]] bool Done(Ticket ticket) const;
    // Until the work of ticket, and all handed in before it, has run.
    void WaitFor(Ticket ticket);
    void WaitForAll();

private:
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    Ticket handedIn_ = 0;
    Ticket done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform
