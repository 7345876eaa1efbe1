/*
 * Formats numbers, money and date-times and orders text by the user's locale, falling back to
 * fixed invariant forms when the locale is unnamed or cannot be loaded. Number formats come from
 * one current Culture, read from the environment at first use unless SetCurrent came before.
 * CompareText and GeneralDateTimeText look up their own locale on each call, so SetCurrent does
 * not change them.
 */
#include "platform/Culture.h"

#include <cstring>
#include <ctime>

#include <langinfo.h>
#include <locale.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include "platform/web/Browser.h"
#endif

namespace platform {
namespace {

bool IsInvariantName(const std::string& name) {
    // The prefix test covers names such as "C.UTF-8".
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// Empty until the first Current or SetCurrent. Being local to the function, it is ready even for
// callers that run during static initialisation.
std::optional<Culture>& CurrentSlot() {
    static std::optional<Culture> current;
    return current;
}

}  // namespace

Culture::Culture(std::string groupSeparator, std::string grouping, std::string decimalSeparator)
    : groupSeparator_(std::move(groupSeparator)),
      grouping_(std::move(grouping)),
      decimalSeparator_(std::move(decimalSeparator)) {}

Culture Culture::Invariant() {
    // The grouping is a string of byte values, not digits: "\3" means groups of three.
    return Culture(",", "\3", ".");
}

Culture Culture::FromEnvironment() {
    // The first variable that is set and not empty decides, so an empty LC_ALL lets LC_NUMERIC
    // speak.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return FromLocaleName(value);
    }
    return Invariant();
}

Culture Culture::FromLocaleName(const std::string& name) {
    if (IsInvariantName(name)) return Invariant();
#if defined(__EMSCRIPTEN__)
    // A page's libc knows no locale's numbers; the page takes the browser's (web::BrowserCulture).
    return Invariant();
#else
    locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return Invariant();
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    // The strings belong to the locale, so the Culture must copy them before freelocale.
    Culture culture(nl_langinfo_l(THOUSEP, locale), nl_langinfo_l(GROUPING, locale),
                    radix[0] != '\0' ? radix : ".");
    freelocale(locale);
    return culture;
#endif
}

const Culture& Culture::Current() {
    std::optional<Culture>& current = CurrentSlot();
    if (!current) current = FromEnvironment();
    // This refers to the slot itself, so a later SetCurrent changes what a kept reference shows.
    return *current;
}

void Culture::SetCurrent(Culture culture) {
    CurrentSlot() = std::move(culture);
}

std::string Culture::FormatN0(std::int64_t value) const {
    // The magnitude in unsigned arithmetic, so the most negative amount has one too.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);

    // Groups count from the last digit, so the text is built backwards and turned round at the
    // end: 1234567 in threes becomes "765,432,1", then "1,234,567".
    std::string reversed;
    std::size_t group = 0;
    int size = grouping_.empty() ? 0 : static_cast<unsigned char>(grouping_[0]);
    int inGroup = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        // A size of 0 or CHAR_MAX means no further grouping. The test comes before a digit is
        // added, so a separator never leads the number.
        if (size > 0 && size < CHAR_MAX && inGroup == size && !groupSeparator_.empty()) {
            // Added backwards, so that the final reversal restores the byte order of a separator
            // longer than one byte.
            reversed.append(groupSeparator_.rbegin(), groupSeparator_.rend());
            inGroup = 0;
            // Moves on to the next size, or keeps the last one when the string ends: "\3\2" writes
            // 1234567 as 12,34,567.
            if (group + 1 < grouping_.size()) {
                int next = static_cast<unsigned char>(grouping_[++group]);
                if (next != 0) size = next;  // 0 repeats the last size
            }
        }
        reversed += digits[i];
        ++inGroup;
    }
    std::string out = value < 0 ? "-" : "";
    out.append(reversed.rbegin(), reversed.rend());
    return out;
}

std::string Culture::FormatSingle(float value) const {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    value += 0.0f;  // no "-0"
    char buffer[32];
    // Seven significant digits hide the float's rounding, so 0.1f gives "0.1". Large values get an
    // exponent: 1e10f gives "1e+10", which the loop turns into "1E+10".
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    std::string out;
    for (const char* c = buffer; *c != '\0'; ++c) {
        if (*c == '.') {
            out += decimalSeparator_;
        } else if (*c == 'e') {
            out += 'E';
        } else {
            out += *c;
        }
    }
    return out;
}

std::string Culture::FormatPlain(std::int64_t value) {
    return std::to_string(value);
}

std::string MoneyText(std::int64_t amount) {
    // The sign stays with the digits: -1234 gives "$ -1,234" in the invariant culture.
    return "$ " + Culture::Current().FormatN0(amount);
}

namespace {

// The locale named for one category, as the environment gives it.
std::string LocaleName(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "C";
}

}  // namespace

int CompareText(const std::string& a, const std::string& b) {
    std::string name = LocaleName("LC_COLLATE");
    locale_t locale = IsInvariantName(name) ? static_cast<locale_t>(nullptr)
                                            : newlocale(LC_COLLATE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    // Without a usable locale, the order is by plain byte values.
    if (locale == static_cast<locale_t>(nullptr)) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    int order = strcoll_l(a.c_str(), b.c_str(), locale);
    freelocale(locale);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string GeneralDateTimeText(std::chrono::sys_seconds when) {
#if defined(__EMSCRIPTEN__)
    // In a page the locale is the browser's language, which the page's libc cannot read.
    if (std::optional<std::string> text = web::BrowserDateTimeText(when)) return *text;
#endif
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    // The parts are in UTC, whatever the machine's time zone.
    gmtime_r(&seconds, &parts);
    std::string name = LocaleName("LC_TIME");
    char text[128] = {};
    locale_t locale = IsInvariantName(name) ? static_cast<locale_t>(nullptr)
                                            : newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &parts);
    } else {
        // The locale's own date and time forms, joined by a space.
        strftime_l(text, sizeof text, "%x %X", &parts, locale);
        freelocale(locale);
    }
    return text;
}

}  // namespace platform
