// What the page takes from the browser: the address it was served from and the reader's
// language for numbers and dates. A link opens in a new tab (platform::OpenUrl, here).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/Culture.h"

namespace platform::web {

// "http://host:port" of the page, where its game server answers.
[[nodiscard]] std::string PageOrigin();
// The live table the page's address asks for (?live=NAME, or ?live for the table's default
// with an empty name); none when it asks for none.
[[nodiscard]] std::optional<std::string> PageLiveTable();
// Number text in the browser's language (navigator.language); the invariant culture when
// the browser cannot say.
[[nodiscard]] Culture BrowserCulture();
// A date and time in the browser's language, short date and long time, in UTC as on the
// desktop; none when the browser cannot say.
[[nodiscard]] std::optional<std::string> BrowserDateTimeText(std::chrono::sys_seconds when);
// The reader's languages, most wanted first (navigator.languages).
[[nodiscard]] std::vector<std::string> BrowserLanguages();
// The page around the canvas in a language: its lang attribute (a BCP 47 tag), its title and
// its own texts (the loading line, the prompt to turn a phone, the word of a stopped table);
// the title names the canvas to a screen reader too.
struct PageTexts {
    std::string tag;
    std::string title;
    std::string loading;
    std::string turn;
    std::string stopped;
};
void SetPageTexts(const PageTexts& texts);
// Says a text to the reader's screen reader: the page's live region (#speech) takes it.
void Speak(const std::string& text);

}  // namespace platform::web
