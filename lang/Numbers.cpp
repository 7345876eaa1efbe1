#include "lang/Numbers.h"

#include <algorithm>
#include <cstdio>
#include <array>
#include <map>
#include <memory>
#include <utility>

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include "lang/Language.h"

namespace lang {
namespace {

}  // namespace

// The English compact form the table has always shown: K, M, B, T and Q, three figures at
// most, cut rather than rounded.
std::string EnglishCompact(std::int64_t amount) {
    static constexpr std::array<std::pair<std::int64_t, const char*>, 5> kUnits{
        {{1'000'000'000'000'000, "Q"}, {1'000'000'000'000, "T"}, {1'000'000'000, "B"}, {1'000'000, "M"}, {1'000, "K"}}};
    for (const auto& [unit, suffix] : kUnits) {
        if (amount < unit) continue;
        std::int64_t whole = amount / unit;
        int decimals = whole >= 100 ? 0 : whole >= 10 ? 1 : 2;
        std::int64_t scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
        std::int64_t fraction = amount % unit * scale / unit;
        std::string text = std::to_string(whole);
        if (fraction > 0) {
            std::string digits = std::to_string(fraction);
            digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
            while (digits.back() == '0') digits.pop_back();
            text += '.' + digits;
        }
        return text + suffix;
    }
    return std::to_string(std::max<std::int64_t>(amount, 0));
}

namespace {

struct Formatters {
    icu::number::LocalizedNumberFormatter grouped;
    icu::number::LocalizedNumberFormatter compact;
};

const Formatters& FormattersFor(std::string_view tag) {
    static std::map<std::string, std::unique_ptr<Formatters>, std::less<>> made;
    auto found = made.find(tag);
    if (found != made.end()) return *found->second;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<std::int32_t>(tag.size())), status);
    if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
    // Thai's short forms are Latin letters (1K); its words for the powers of ten read better.
    const bool longForm = tag == "th";
    auto formatters = std::make_unique<Formatters>(Formatters{
        icu::number::NumberFormatter::withLocale(locale).grouping(UNUM_GROUPING_AUTO),
        icu::number::NumberFormatter::withLocale(locale)
            .notation(longForm ? icu::number::Notation::compactLong() : icu::number::Notation::compactShort())
            .precision(icu::number::Precision::maxSignificantDigits(3))
            .roundingMode(UNUM_ROUND_DOWN),
    });
    return *made.emplace(std::string(tag), std::move(formatters)).first->second;
}

std::string Format(const icu::number::LocalizedNumberFormatter& formatter, std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
    if (U_FAILURE(status)) return std::to_string(value);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// English (and the pseudo-locale, which is English) reads as it always has.
bool English() {
    return Current() == "en" || Pseudo();
}

std::string& Mark() {
    static std::string mark = "$ ";
    return mark;
}

}  // namespace

std::string FormatNumber(std::int64_t value) {
    return Format(FormattersFor(English() ? "en" : CurrentLanguage().tag).grouped, value);
}

std::string EnglishNumber(std::int64_t value) {
    return Format(FormattersFor("en").grouped, value);
}

std::string FormatCompact(std::int64_t value) {
    if (English()) return EnglishCompact(value);
    return Format(FormattersFor(CurrentLanguage().tag).compact, value);
}

std::string FormatPercent(double ratio, int decimals) {
    if (English()) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*f%%", decimals, 100.0 * ratio);
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(std::string(CurrentLanguage().tag), status);
    const auto formatter = icu::number::NumberFormatter::withLocale(locale)
                               .unit(icu::NoUnit::percent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::fixedFraction(decimals));
    icu::UnicodeString text = formatter.formatDouble(ratio, status).toString(status);
    std::string out;
    text.toUTF8String(out);
    return U_FAILURE(status) ? std::to_string(100.0 * ratio) : out;
}

std::string FormatMoney(std::int64_t amount) {
    return Mark() + FormatNumber(amount);
}

const std::string& CurrencyMark() {
    return Mark();
}

void SetCurrencyMark(std::string mark) {
    if (Mark() == mark) return;
    Mark() = std::move(mark);
    Touch();
}

}  // namespace lang
