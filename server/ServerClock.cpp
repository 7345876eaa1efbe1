#include "server/ServerClock.h"

#include <chrono>
#include <cstdio>

namespace server {

SystemServerClock::SystemServerClock() : startedAt_(Now()), started_(std::chrono::steady_clock::now()) {}

std::int64_t SystemServerClock::Now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemServerClock::Steady() const {
    using namespace std::chrono;
    return startedAt_ + duration_cast<seconds>(steady_clock::now() - started_).count();
}

std::string FormatUtc(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace server
