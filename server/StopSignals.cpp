/*
 * Blocks the stop signals on construction, so that they stay pending until sigwait in Wait() takes
 * one.
 */
#include "server/StopSignals.h"

#include <pthread.h>

namespace server {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopSignals::Wait() const {
    int received = 0;
    sigwait(&signals_, &received);
}

}  // namespace server
