// The locale's own forms of numbers, for a BCP 47 tag: ICU on the desktop
// (lang/NumbersIcu.cpp), the browser's Intl in the page (lang/web/NumbersIntl.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lang {

[[nodiscard]] std::string LocalNumber(std::string_view tag, std::int64_t value);
// Three significant digits at most, cut rather than rounded; Thai in words (1 หมื่น).
[[nodiscard]] std::string LocalCompact(std::string_view tag, std::int64_t value);
[[nodiscard]] std::string LocalPercent(std::string_view tag, double ratio, int decimals);

}  // namespace lang
