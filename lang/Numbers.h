// Numbers and money as the current language writes them: digits grouped its way, and the
// compact forms of chip and stake labels where it has its own (2萬 and 2万, 2만, 2K).
// The currency mark is the table's, a setting: "$ " unless it is changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lang {

[[nodiscard]] std::string FormatNumber(std::int64_t value);
// At most three significant digits: 1000 "1K", 2680000000000000 "2.68Q" in English.
[[nodiscard]] std::string FormatCompact(std::int64_t value);
[[nodiscard]] std::string FormatMoney(std::int64_t amount);
// A ratio as a percentage with this many decimals: 0.9722 "97.22%", "97,22 %" in Spanish.
[[nodiscard]] std::string FormatPercent(double ratio, int decimals);
// As English writes them, whatever the language: for the log and the command line.
[[nodiscard]] std::string EnglishNumber(std::int64_t value);
[[nodiscard]] std::string EnglishCompact(std::int64_t value);

// The settings key of the table's currency mark.
inline constexpr const char* kCurrencyMarkKey = "CurrencyMark";
[[nodiscard]] const std::string& CurrencyMark();
void SetCurrencyMark(std::string mark);

}  // namespace lang
