/*
 * Formats numbers through ICU for a language tag. The grouped and compact formatters are built
 * once per tag and kept, and the percentage formatter is built on each call because its decimals
 * vary. Errors do not reach the caller: a tag ICU cannot read is formatted as English, and a
 * failed formatting gives the plain digits.
 */
#include <map>
#include <memory>
#include <string>

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include "lang/LocalNumbers.h"

namespace lang {
namespace {

struct Formatters {
    icu::number::LocalizedNumberFormatter grouped;
    icu::number::LocalizedNumberFormatter compact;
    icu::Locale locale;
};

const Formatters& FormattersFor(std::string_view tag) {
    // Entries are never removed, so the references handed out stay valid. std::less<> lets find
    // take the string_view without building a string.
    static std::map<std::string, std::unique_ptr<Formatters>, std::less<>> made;
    auto found = made.find(tag);
    if (found != made.end()) return *found->second;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<std::int32_t>(tag.size())), status);
    if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
    // Thai's short forms are Latin letters (1K); its words for the powers of ten read better.
    const bool longForm = tag == "th";
    // Rounding down is what cuts the compact form: with three digits kept, 1,999 stays at 1.99
    // thousand where ICU's default rounding would make it 2 thousand.
    auto formatters = std::make_unique<Formatters>(Formatters{
        icu::number::NumberFormatter::withLocale(locale).grouping(UNUM_GROUPING_AUTO),
        icu::number::NumberFormatter::withLocale(locale)
            .notation(longForm ? icu::number::Notation::compactLong() : icu::number::Notation::compactShort())
            .precision(icu::number::Precision::maxSignificantDigits(3))
            .roundingMode(UNUM_ROUND_DOWN),
        locale,
    });
    return *made.emplace(std::string(tag), std::move(formatters)).first->second;
}

template <class Value>
std::string Format(const icu::number::LocalizedNumberFormatter& formatter, Value value, const std::string& fallback) {
    // One status serves both calls: ICU functions do nothing once it holds a failure, so a single
    // check at the end is enough.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    if constexpr (std::is_same_v<Value, double>) {
        text = formatter.formatDouble(value, status).toString(status);
    } else {
        text = formatter.formatInt(value, status).toString(status);
    }
    if (U_FAILURE(status)) return fallback;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string LocalNumber(std::string_view tag, std::int64_t value) {
    return Format(FormattersFor(tag).grouped, value, std::to_string(value));
}

std::string LocalCompact(std::string_view tag, std::int64_t value) {
    return Format(FormattersFor(tag).compact, value, std::to_string(value));
}

std::string LocalPercent(std::string_view tag, double ratio, int decimals) {
    // The percent unit adds the sign but does not multiply, hence the scale by 10^2: 0.9722
    // becomes 97.22 before the decimals are fixed.
    const auto formatter = icu::number::NumberFormatter::withLocale(FormattersFor(tag).locale)
                               .unit(icu::NoUnit::percent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::fixedFraction(decimals));
    return Format(formatter, ratio, std::to_string(100.0 * ratio) + "%");
}

}  // namespace lang
