/*
 * Keeps one bit per hold and shows the blocker until the last bit is cleared.
 */
#include "table/BlockerHolds.h"

#include "engine/GameObject.h"
#include "ui/InputBlocker.h"

namespace table {

namespace {

void Show(const engine::Handle<ui::InputBlocker>& blocker, bool shown) {
    if (ui::InputBlocker* target = blocker.get()) target->gameObject().SetActive(shown);
}

}  // namespace

void BlockerHolds::Raise(Hold hold) {
    holds_ |= static_cast<unsigned>(hold);
    Show(blocker_, true);
}

void BlockerHolds::Lower(Hold hold) {
    if (hold == Hold::None) return;
    holds_ &= ~static_cast<unsigned>(hold);
    // With Round and Shop taken holds_ is 5; lowering Shop leaves 1, so the blocker stays up.
    if (holds_ == 0) Show(blocker_, false);
}

}  // namespace table
