// What the table shows besides the chips: the total-bet group, the last-win group, and the
// clear and rebet buttons (the roll button never changes).
#pragma once

namespace table {

struct TableControls {
    bool totalBet = true;
    bool lastWin = false;
    bool clear = false;
    bool rebet = false;
    bool operator==(const TableControls&) const = default;
};

}  // namespace table
