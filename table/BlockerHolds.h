// What holds the table's input blocker up. The blocker is shown while any hold is taken,
// and each party lets go of its own hold only, so a late answer never opens a table that
// a round still blocks.
#pragma once

#include "engine/Object.h"

namespace ui {
class InputBlocker;
}

namespace table {

class BlockerHolds {
public:
    enum class Hold : unsigned { None = 0, Round = 1, RecordView = 2, Shop = 4, AdView = 8, Fair = 16 };

    // The blocker is read at each change, so the scene may set it late.
    explicit BlockerHolds(const engine::Handle<ui::InputBlocker>& blocker) : blocker_(blocker) {}
    BlockerHolds(const BlockerHolds&) = delete;
    BlockerHolds& operator=(const BlockerHolds&) = delete;

    void Raise(Hold hold);
    void Lower(Hold hold);
    [[nodiscard]] bool Up() const { return holds_ != 0; }

private:
    const engine::Handle<ui::InputBlocker>& blocker_;
    unsigned holds_ = 0;  // Hold bits
};

}  // namespace table
