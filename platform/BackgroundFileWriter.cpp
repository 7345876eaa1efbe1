/*
 * Runs queued work on one thread and counts it: handedIn_ numbers the tickets and done_ counts
 * finished work, so first-in-first-out order makes done_ >= ticket mean that this work has run.
 * One mutex guards the queue and counters, and one condition variable wakes both the worker and
 * the waiters.
 */
#include "platform/BackgroundFileWriter.h"

namespace platform {

BackgroundFileWriter& BackgroundFileWriter::Shared() {
    static BackgroundFileWriter writer;
    return writer;
}

BackgroundFileWriter::BackgroundFileWriter() : thread_([this] { Work(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

BackgroundFileWriter::Ticket BackgroundFileWriter::Run(std::function<void()> work) {
    Ticket ticket = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        ticket = ++handedIn_;
    }
    changed_.notify_all();
    return ticket;
}

bool BackgroundFileWriter::Done(Ticket ticket) const {
    std::lock_guard lock(mutex_);
    return done_ >= ticket;
}

void BackgroundFileWriter::WaitFor(Ticket ticket) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= ticket; });
}

void BackgroundFileWriter::WaitForAll() {
    std::unique_lock lock(mutex_);
    // Work handed in after this point does not lengthen the wait.
    const Ticket last = handedIn_;
    changed_.wait(lock, [&] { return done_ >= last; });
}

void BackgroundFileWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything handed in has run
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the work runs, so callers can go on queueing and checking tickets.
        lock.unlock();
        work();
        lock.lock();
        ++done_;
        changed_.notify_all();
    }
}

}  // namespace platform
