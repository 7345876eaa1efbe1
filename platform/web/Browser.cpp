/*
 * Carries text between C++ and the page's JavaScript. Questions go through Answer, which lends the
 * script a buffer to fill and turns a negative length into none; the public functions then pass
 * that on or put a fallback in its place. Texts for the page travel as C strings that the script
 * copies with UTF8ToString during the call, so they need not outlive it.
 */
#include "platform/web/Browser.h"
#include "platform/OpenUrl.h"
#include "platform/web/NumberParts.h"

#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each writes its answer as UTF-8 into out (size bytes at most) and returns its length; -1
// when the browser has none.
// clang-format off
EM_JS(int, sicbo_page_origin, (char* out, int size), {
    return stringToUTF8(String(location.origin), out, size);
});

// The live table the page's address asks for (?live or ?live=NAME); -1 when it asks for none.
EM_JS(int, sicbo_page_live_table, (char* out, int size), {
    var name = new URLSearchParams(location.search).get("live");
    return name === null ? -1 : stringToUTF8(name, out, size);
});

// Formats a sample number and packs what its parts show into three lines: the group separator, the
// group sizes from the decimal separator outwards, and the decimal separator. American English
// gives 1,234,567,890,123.5, so the lines are a comma, "3,3,3,3" and a point. BrowserCulture takes
// them apart again.
EM_JS(int, sicbo_number_parts, (char* out, int size), {
    try {
        var language = (navigator.languages && navigator.languages[0]) || navigator.language;
        // One fraction digit is demanded so that a decimal part is there to read, and the integer
        // is long enough to show uneven grouping: 12,34,56,78,90,123 gives "3,2,2,2,2".
        var parts = new Intl.NumberFormat(language, {minimumFractionDigits: 1}).formatToParts(1234567890123.5);
        var group = "", decimal = "", sizes = [];
        parts.forEach(function (part) {
            if (part.type === "group" && !group) group = part.value;
            if (part.type === "decimal") decimal = part.value;
            if (part.type === "integer") sizes.push(part.value.length);
        });
        sizes.reverse();
        // The leading group is only as long as the digits left over for it, so its size says
        // nothing and is dropped. A number written without groups has one integer part and leaves
        // the middle line empty.
        var text = group + "\n" + (sizes.length > 1 ? sizes.slice(0, -1).join(",") : "") + "\n" + decimal;
        return stringToUTF8(text, out, size);
    } catch (error) {
        return -1;
    }
});

EM_JS(int, sicbo_date_time_text, (double seconds, char* out, int size), {
    try {
        var language = (navigator.languages && navigator.languages[0]) || navigator.language;
        var format = new Intl.DateTimeFormat(language, {dateStyle: "short", timeStyle: "medium", timeZone: "UTC"});
        // A JavaScript Date counts milliseconds, hence the factor of 1000.
        return stringToUTF8(format.format(new Date(seconds * 1000)), out, size);
    } catch (error) {
        return -1;
    }
});

EM_JS(int, sicbo_browser_languages, (char* out, int size), {
    var list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
    return stringToUTF8(list.join("\n"), out, size);
});

// Elements the page does not have are passed over. The word for a stopped table has no element
// here: it is left on window for the page's own script.
EM_JS(void, sicbo_set_page_texts, (const char* tag, const char* title, const char* loading, const char* turn,
                                   const char* stopped), {
    document.documentElement.lang = UTF8ToString(tag);
    document.title = UTF8ToString(title);
    var status = document.getElementById("status");
    // Its text alone: the loading bar under it stays.
    if (status && status.firstChild && status.firstChild.nodeType === Node.TEXT_NODE) {
        status.firstChild.nodeValue = UTF8ToString(loading);
    } else if (status) {
        status.textContent = UTF8ToString(loading);
    }
    var prompt = document.getElementById("turn-text");
    if (prompt) prompt.textContent = UTF8ToString(turn);
    window.sicboStoppedText = UTF8ToString(stopped);
    var canvas = document.getElementById("canvas");
    if (canvas) canvas.setAttribute("aria-label", UTF8ToString(title));
});

EM_JS(void, sicbo_speak, (const char* text), {
    var speech = document.getElementById("speech");
    if (speech) speech.textContent = UTF8ToString(text);
});

EM_JS(void, sicbo_open_in_browser, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});
// clang-format on

template <class Ask>
std::optional<std::string> Answer(Ask ask) {
    // stringToUTF8 ends the text with a NUL inside the given size and returns the length without
    // it, so an answer holds at most 255 bytes and a longer one is cut.
    char text[256];
    const int length = ask(text, static_cast<int>(sizeof text));
    if (length < 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

namespace platform::web {

std::string PageOrigin() {
    return Answer([](char* out, int size) { return sicbo_page_origin(out, size); }).value_or("");
}

std::optional<std::string> PageLiveTable() {
    return Answer([](char* out, int size) { return sicbo_page_live_table(out, size); });
}

// Both line breaks must be found before the parts are cut out; a text without them gives the
// invariant culture, as no answer does.
Culture BrowserCulture() {
    std::optional<std::string> parts = Answer([](char* out, int size) { return sicbo_number_parts(out, size); });
    if (!parts) return Culture::Invariant();
    const std::size_t first = parts->find('\n');
    // A missing first break makes the second missing too, so the one test below covers both.
    const std::size_t second = first == std::string::npos ? std::string::npos : parts->find('\n', first + 1);
    if (second == std::string::npos) return Culture::Invariant();
    // With a comma, "3,3,3,3" and a point, first is 1 and second is 9, so the middle part is the 7
    // characters from index 2.
    return CultureFromParts(parts->substr(0, first), parts->substr(first + 1, second - first - 1),
                            parts->substr(second + 1));
}

std::optional<std::string> BrowserDateTimeText(std::chrono::sys_seconds when) {
    const double seconds = static_cast<double>(when.time_since_epoch().count());
    return Answer([seconds](char* out, int size) { return sicbo_date_time_text(seconds, out, size); });
}

}  // namespace platform::web

namespace platform {

// In a new tab, without handing the page to it.
void OpenUrl(const std::string& url) { sicbo_open_in_browser(url.c_str()); }

}  // namespace platform

namespace platform::web {

// Splits the list at its line breaks and keeps its order. For "en-US" and "en" the pieces start at
// 0 and 6, and the next start, 9, is past the size of 8 and ends the loop. Empty pieces are left
// out, so a browser that names no language gives an empty vector.
std::vector<std::string> BrowserLanguages() {
    std::vector<std::string> languages;
    const std::string list = Answer(sicbo_browser_languages).value_or("");
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) languages.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

void SetPageTexts(const PageTexts& texts) {
    sicbo_set_page_texts(texts.tag.c_str(), texts.title.c_str(), texts.loading.c_str(), texts.turn.c_str(),
                         texts.stopped.c_str());
}

void Speak(const std::string& text) { sicbo_speak(text.c_str()); }

}  // namespace platform::web
