/*
 * Walks the PATH for xdg-open and starts it with the address as its one argument. The log gets the
 * address when no opener is found or when it cannot be started.
 */
#include "platform/OpenUrl.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace platform {

// The desktop's own opener, run without a shell, so the address cannot become a command.
void OpenUrl(const std::string& url) {
    std::string opener;
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs = path;
        while (!dirs.empty() && opener.empty()) {
            std::string dir(dirs.substr(0, dirs.find(':')));
            // The last entry has no colon after it: for "/bin" dir.size() + 1 is 5, and the
            // minimum removes the 4 characters there are.
            dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
            std::string candidate = (dir.empty() ? "." : dir) + "/xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0) opener = candidate;
        }
    }
    if (opener.empty()) {
        engine::Log::Info("open this page in a browser: " + url);
        return;
    }
    std::vector<char*> argv{opener.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        engine::Log::Warning("cannot start " + opener + "; the page is " + url);
    }
}

}  // namespace platform
