/*
 * Writes numbers, compact amounts, percentages and money for the language in use. English and the
 * pseudo-locale are formatted by the code here, other languages by the Local functions under the
 * current language's tag. The currency mark is state of its own, put before the number whatever
 * the language.
 */
#include "lang/Numbers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "lang/Language.h"
#include "lang/LocalNumbers.h"

namespace lang {
namespace {

// English (and the pseudo-locale, which is English) reads as it always has.
bool English() {
    return Current() == "en" || Pseudo();
}

std::string& Mark() {
    static std::string mark = "$ ";
    return mark;
}

}  // namespace

// The English compact form the table has always shown: K, M, B, T and Q, three figures at
// most, cut rather than rounded.
std::string EnglishCompact(std::int64_t amount) {
    static constexpr std::array<std::pair<std::int64_t, const char*>, 5> kUnits{
        {{1'000'000'000'000'000, "Q"}, {1'000'000'000'000, "T"}, {1'000'000'000, "B"}, {1'000'000, "M"}, {1'000, "K"}}};
    for (const auto& [unit, suffix] : kUnits) {
        if (amount < unit) continue;
        std::int64_t whole = amount / unit;
        // Decimals fill up to three figures: a whole part of 2 gets two, 26 gets one, 268 none.
        int decimals = whole >= 100 ? 0 : whole >= 10 ? 1 : 2;
        std::int64_t scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
        // The remainder is below 10^15, so times 100 it still fits 64 bits. The division cuts:
        // 1,999 leaves 99 and reads "1.99K", not "2K".
        std::int64_t fraction = amount % unit * scale / unit;
        std::string text = std::to_string(whole);
        if (fraction > 0) {
            std::string digits = std::to_string(fraction);
            // Leading zeros lost in the conversion are put back: 1,050 gives fraction 5, then "05"
            // and "1.05K". Trimming from the end stops at a nonzero digit, since fraction is above
            // 0.
            digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
            while (digits.back() == '0') digits.pop_back();
            text += '.' + digits;
        }
        return text + suffix;
    }
    return std::to_string(std::max<std::int64_t>(amount, 0));
}

std::string EnglishNumber(std::int64_t value) {
    // The magnitude in unsigned arithmetic, so the most negative amount has one too.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets them at i = 1 and i
        // = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string FormatNumber(std::int64_t value) {
    return English() ? EnglishNumber(value) : LocalNumber(CurrentLanguage().tag, value);
}

std::string FormatCompact(std::int64_t value) {
    return English() ? EnglishCompact(value) : LocalCompact(CurrentLanguage().tag, value);
}

std::string FormatPercent(double ratio, int decimals) {
    if (!English()) return LocalPercent(CurrentLanguage().tag, ratio, decimals);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f%%", decimals, 100.0 * ratio);
    return text;
}

std::string FormatMoney(std::int64_t amount) {
    return Mark() + FormatNumber(amount);
}

const std::string& CurrencyMark() {
    return Mark();
}

void SetCurrencyMark(std::string mark) {
    // An unchanged mark must not move the revision, or labels would resolve again for nothing.
    if (Mark() == mark) return;
    Mark() = std::move(mark);
    Touch();
}

}  // namespace lang
