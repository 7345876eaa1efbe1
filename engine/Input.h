// Keys as the game sees them: a key press arrives between frames and reads as "down"
// during the whole of the next frame.
#pragma once

#include <bitset>

namespace engine {

// Escape is also the Android back key.
enum class KeyCode { Escape, Space, Return, R, C, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, F11, Count };

class Input {
public:
    void PressKey(KeyCode key) { pending_.set(static_cast<std::size_t>(key)); }
    [[nodiscard]] bool GetKeyDown(KeyCode key) const {
        return down_.test(static_cast<std::size_t>(key));
    }
    void BeginFrame() {
        down_ = pending_;
        pending_.reset();
    }
    [[nodiscard]] bool HasPending() const { return pending_.any(); }

private:
    static constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);
    std::bitset<kKeys> pending_;
    std::bitset<kKeys> down_;
};

}  // namespace engine
