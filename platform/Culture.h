// How numbers read for the player. Money is "$ " and the amount in the "N0" form: group
// separators of the user's locale, no decimals; the C and POSIX locales (and a locale that
// cannot be loaded) read the invariant way, "," every three digits. Other labels show
// plain decimal numbers, and the loading percentage a number in at most seven digits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class Culture {
public:
    // grouping as in POSIX: each byte a group size from the right, the last one repeating;
    // empty for none.
    Culture(std::string groupSeparator, std::string grouping, std::string decimalSeparator);

    [[nodiscard]] static Culture Invariant();
    // The locale that LC_ALL, LC_NUMERIC or LANG names; invariant for C, POSIX or none.
    [[nodiscard]] static Culture FromEnvironment();
    // The named locale, as the system has it; invariant when it is C, POSIX or missing.
    [[nodiscard]] static Culture FromLocaleName(const std::string& name);

    // FromEnvironment, read on first use, unless SetCurrent replaced it.
    [[nodiscard]] static const Culture& Current();
    static void SetCurrent(Culture culture);

    // "N0": 1234567 reads "1,234,567" in the invariant culture.
    [[nodiscard]] std::string FormatN0(std::int64_t value) const;
    // The shortest general form in at most seven significant digits: 71.10001, 57, 1E-05.
    [[nodiscard]] std::string FormatSingle(float value) const;
    // No grouping: 1234567 reads "1234567".
    [[nodiscard]] static std::string FormatPlain(std::int64_t value);

    [[nodiscard]] const std::string& groupSeparator() const { return groupSeparator_; }
    [[nodiscard]] const std::string& decimalSeparator() const { return decimalSeparator_; }

private:
    std::string groupSeparator_;
    std::string grouping_;
    std::string decimalSeparator_;
};

// "$ " followed by the amount in the current culture's "N0" form.
[[nodiscard]] std::string MoneyText(std::int64_t amount);

// Orders two texts as the user's locale sorts them (LC_COLLATE), character by character and
// not number by number: "1.0.10" sorts before "1.0.9". Negative, 0 or positive.
[[nodiscard]] int CompareText(const std::string& a, const std::string& b);

// A date and time in the locale's general form, short date and long time; for the C and
// POSIX locales the invariant "MM/dd/yyyy HH:mm:ss".
[[nodiscard]] std::string GeneralDateTimeText(std::chrono::sys_seconds when);

}  // namespace platform
