// A culture from the parts of a number as the browser's number format writes it, for the
// page; plain C++, so the desktop's tests check it too.
#pragma once

#include <string>

#include "platform/Culture.h"

namespace platform::web {

// group: the group separator; sizes: the sizes of the groups from the right ("3", "3,2");
// decimal: the decimal separator. Invariant when the parts make no culture (no decimal
// separator, a size that is no digit from 1 to 9).
[[nodiscard]] Culture CultureFromParts(const std::string& group, const std::string& sizes,
                                       const std::string& decimal);

}  // namespace platform::web
