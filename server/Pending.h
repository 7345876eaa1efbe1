// An answer that waits for something done elsewhere, such as a round waiting for its file's
// next commit: the thread that read the request goes on with other connections meanwhile.
#pragma once

#include <functional>

namespace server {

template <class Answer>
struct Pending {
    // Calls `ready` once, from whatever thread finished the work, perhaps before it returns.
    std::function<void(std::function<void()> ready)> whenReady;
    // Then makes the answer, on the thread `ready` handed it to.
    std::function<Answer()> finish;
};

}  // namespace server
