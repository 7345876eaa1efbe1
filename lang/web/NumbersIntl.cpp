// The page's numbers from the browser's Intl, which knows every language's forms as ICU does
// on the desktop.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "lang/LocalNumbers.h"

namespace lang {
namespace {

// clang-format off
EM_JS(char*, sicbo_intl_number, (const char* tag, double value, int style, int decimals), {
    var options = [{maximumFractionDigits: 0},
                   {notation: "compact", compactDisplay: UTF8ToString(tag) === "th" ? "long" : "short",
                    maximumSignificantDigits: 3, roundingMode: "trunc"},
                   {style: "percent", minimumFractionDigits: decimals, maximumFractionDigits: decimals}][style];
    var text;
    try {
        // Intl throws a RangeError for a malformed tag; the catch below then gives JavaScript's
        // own digits, so a number still shows.
        text = new Intl.NumberFormat(UTF8ToString(tag), options).format(value);
    } catch (e) {
        text = String(value);
    }
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on

std::string Intl(std::string_view tag, double value, int style, int decimals = 0) {
    // A string_view need not end in a NUL, but UTF8ToString reads up to one, hence the copy.
    const std::string name(tag);
    char* text = sicbo_intl_number(name.c_str(), value, style, decimals);
    std::string out = text != nullptr ? text : "";
    // The script allocated the text with _malloc and leaves it to this side to free, once its
    // letters are in out.
    std::free(text);
    return out;
}

}  // namespace

// A double holds whole numbers exactly up to 2^53; beyond that the last digits may be rounded.
std::string LocalNumber(std::string_view tag, std::int64_t value) {
    return Intl(tag, static_cast<double>(value), 0);
}

// Cut, not rounded, to three significant digits: 1999999 reads "1.99M" in English.
std::string LocalCompact(std::string_view tag, std::int64_t value) {
    return Intl(tag, static_cast<double>(value), 1);
}

// Takes a share, not a percentage: 0.125 with one decimal reads "12.5%" in English.
std::string LocalPercent(std::string_view tag, double ratio, int decimals) {
    return Intl(tag, ratio, 2, decimals);
}

}  // namespace lang
