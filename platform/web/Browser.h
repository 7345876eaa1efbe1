// What the page takes from the browser: the address it was served from, the reader's
// language for numbers and dates, and a new tab for a link.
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
// Opens the address in a new tab, without handing the page to it.
void OpenInBrowser(const std::string& url);

}  // namespace platform::web
