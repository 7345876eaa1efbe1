// SIGINT and SIGTERM for a server's main(): blocked in the calling thread and every thread it
// starts afterwards, so that they reach no handler thread and only Wait() takes them.
#pragma once

#include <csignal>

namespace server {

class StopSignals {
public:
    // Call before any thread starts.
    StopSignals();
    // Returns once one of them has arrived.
    void Wait() const;

private:
    sigset_t signals_{};
};

}  // namespace server
