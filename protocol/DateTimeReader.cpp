/*
 * Turns a date text into a time point, or into nothing when the text fits neither form. The choice
 * of form hangs on one character, a slash; the chosen form then walks a single Cursor from left to
 * right, and Make checks the calendar and adds the time of day. Both forms end by asking for the
 * end of the text, so a good date with stray characters behind it is refused.
 */
#include "protocol/DateTimeReader.h"

#include <chrono>

namespace protocol {
namespace {

// Take moves only on a match, so it can probe for optional characters. A failed Number keeps the
// digits it has already passed, so a caller cannot retry another reading from the same place.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Between minDigits and maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        value = 0;
        int digits = 0;
        // Stops at maxDigits even if more digits follow; the separator expected next then fails to
        // match, which is how an hour of "123" is refused.
        while (digits < maxDigits && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        return digits >= minDigits;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    [[nodiscard]] bool AtEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool TimeOfDay(Cursor& cursor, int& hour, int& minute, int& second) {
    return cursor.Number(1, 2, hour) && cursor.Take(':') && cursor.Number(2, 2, minute) && cursor.Take(':') &&
           cursor.Number(2, 2, second) && hour <= 23 && minute <= 59 && second <= 59;
}

std::optional<engine::DateTime> Make(int year, int month, int day, int hour, int minute, int second,
                                     int microsecond) {
    // Year 0 must be caught here, because chrono counts it as a valid year.
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    // Applies month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
    if (!date.ok()) return std::nullopt;
    return engine::DateTime{std::chrono::local_days{date}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute} + std::chrono::seconds{second} + std::chrono::microseconds{microsecond};
}

std::optional<engine::DateTime> IsoForm(std::string_view text) {
    Cursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.Number(4, 4, year) || !cursor.Take('-') || !cursor.Number(1, 2, month) || !cursor.Take('-') ||
        !cursor.Number(1, 2, day)) {
        return std::nullopt;
    }
    // The separator decides what may follow the seconds: a fraction and a Z are read only after T,
    // so after a space either one fails the end check.
    bool isoT = cursor.Take('T');
    if (!isoT && !cursor.Take(' ')) return std::nullopt;
    if (!TimeOfDay(cursor, hour, minute, second)) return std::nullopt;
    int microsecond = 0;
    if (isoT) {
        if (cursor.Take('.')) {
            int digits = 0;
            int digit = 0;
            while (digits < 7 && cursor.Number(1, 1, digit)) {
                if (digits < 6) microsecond = microsecond * 10 + digit;  // past the microsecond: dropped
                ++digits;
            }
            if (digits == 0) return std::nullopt;
            // Scales a short fraction up to microseconds: ".25" leaves 25 after two digits, and
            // four more steps make it 250000.
            for (int k = digits; k < 6; ++k) microsecond *= 10;
        }
        // The result is ignored because the Z is optional; it does not shift the time.
        cursor.Take('Z');
    }
    if (!cursor.AtEnd()) return std::nullopt;
    return Make(year, month, day, hour, minute, second, microsecond);
}

std::optional<engine::DateTime> UsForm(std::string_view text) {
    Cursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.Number(1, 2, month) || !cursor.Take('/') || !cursor.Number(1, 2, day) || !cursor.Take('/') ||
        !cursor.Number(4, 4, year) || !cursor.Take(' ') || !TimeOfDay(cursor, hour, minute, second) ||
        !cursor.AtEnd()) {
        return std::nullopt;
    }
    return Make(year, month, day, hour, minute, second, 0);
}

}  // namespace

std::optional<engine::DateTime> ReadDateTime(std::string_view text) {
    if (text.find('/') != std::string_view::npos) return UsForm(text);
    return IsoForm(text);
}

}  // namespace protocol
