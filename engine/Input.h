// Keys as the game sees them: a key press arrives between frames and reads as "down"
// during the whole of the next frame. The frame's keys are also kept in the order they were
// pressed, so that two presses of one frame are handled as the player made them.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Escape is also the Android back key.
enum class KeyCode {
    Escape, Space, Return, R, C, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, F11, U, Backspace, D, S, F,
    Up, Down, Left, Right, P, H, B, L, O, V, Count
};

class Input {
public:
    void PressKey(KeyCode key) {
        if (pending_.test(Index(key))) return;
        pending_.set(Index(key));
        pendingOrder_.push_back(key);
    }
    [[nodiscard]] bool GetKeyDown(KeyCode key) const { return down_.test(Index(key)); }
    // This frame's key-downs, each once, in the order pressed.
    [[nodiscard]] const std::vector<KeyCode>& KeysDown() const { return downOrder_; }
    void BeginFrame() {
        down_ = pending_;
        pending_.reset();
        downOrder_.swap(pendingOrder_);
        pendingOrder_.clear();
        text_.swap(pendingText_);
        pendingText_.clear();
    }
    [[nodiscard]] bool HasPending() const { return pending_.any() || !pendingText_.empty(); }

    // Text entry: while a field asks for it, the platform hands in what is typed (UTF-8),
    // read during the next frame, and keeps the table's letter keys for the field.
    void SetTextEntry(bool on) { textEntry_ = on; }
    [[nodiscard]] bool textEntry() const { return textEntry_; }
    void TypeText(std::string_view text) { pendingText_ += text; }
    [[nodiscard]] const std::string& TextTyped() const { return text_; }

private:
    static constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);
    static constexpr std::size_t Index(KeyCode key) { return static_cast<std::size_t>(key); }
    std::bitset<kKeys> pending_;
    std::bitset<kKeys> down_;
    std::vector<KeyCode> pendingOrder_;
    std::vector<KeyCode> downOrder_;
    std::string pendingText_;
    std::string text_;
    bool textEntry_ = false;
};

}  // namespace engine
