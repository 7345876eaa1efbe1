// What the page takes from the browser: the address it was served from and the reader's
// language for numbers and dates. A link opens in a new tab (platform::OpenUrl, here).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/Culture.h"

namespace platform::web {

// "http://host:port" of the page, where its game server answers.
[[nodiscard]] std::string PageOrigin();
// Number text in the browser's language (navigator.language); the invariant culture when
// the browser cannot say.
[[nodiscard]] Culture BrowserCulture();
// A date and time in the browser's language, short date and long time, in UTC as on the
// desktop; none when the browser cannot say.
[[nodiscard]] std::optional<std::string> BrowserDateTimeText(std::chrono::sys_seconds when);

}  // namespace platform::web
