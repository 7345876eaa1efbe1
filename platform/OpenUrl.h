// Opens an address for the player: in the desktop's browser, or in a new tab of the page's
// (platform/web/Browser.cpp).
#pragma once

#include <string>

namespace platform {

// Nothing opens, with a line in the log, where there is nothing to open it with.
void OpenUrl(const std::string& url);

}  // namespace platform
