// The dice display: shows three faces and plays a roll whose outcome the server already
// gave, settling the dice one after the other before handing back to the controller.
//
// The roll shows 23 frames over 2.6 seconds: 22 frames 0.1 s apart, the first die held
// from frame 7 and the second from frame 15, then the three given faces for 0.4 s. The
// rolling sound starts before frames 1, 9 and 17.
//
// Beside the tray's label, three large dice are thrown over the board, where the player's
// eye is: they fly in and hop while they roll, each lands with a small bounce at the moment
// its face is held (0.6 s, 1.4 s, 2.2 s), the result stays large with its total until
// 4.0 s, then the dice fly to the history board's newest row and are gone by 4.5 s, before
// the round's result step.
//
// A quick round lands the dice at once: the tray shows the faces, nothing is thrown over the
// board, so the paid spots can show with the result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "lang/Text.h"
#include "ui/Geometry.h"

namespace ui {
class Label;
class SoundPlayer;
class Sprite;
}  // namespace ui

class Dice : public engine::Component {
public:
    enum class Phase { Idle, Tumbling, Showing, Leaving };

    engine::Handle<ui::Label> _resultDice;
    engine::Handle<ui::SoundPlayer> _soundRoll;
    // The thrown dice, their shadows on the felt and the result's total under them; any may be absent.
    std::array<engine::Handle<ui::Label>, 3> _thrownDice;
    std::array<engine::Handle<ui::Sprite>, 3> _shadows;
    engine::Handle<ui::Label> _resultTotal;
    ui::Rect throwArea;             // the dice land side by side in its middle
    std::array<ui::Rect, 3> historyFaces{};  // the faces of the history board's newest row

    void SetDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3);
    engine::Routine RollDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                             std::function<void()> fnComplete);
    // Starts RollDice and returns at once; fnComplete runs when the dice have settled.
    void Roll(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
              std::function<void()> fnComplete);
    // Shows the faces at once, with one roll sound, and runs fnComplete before it returns.
    void Land(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3, const std::function<void()>& fnComplete);

    [[nodiscard]] Phase phase() const;
    // Until the thrown dice have left the board; 0 when none are on it.
    [[nodiscard]] double SecondsUntilGone() const;
    // Where thrown die `die` (0 to 2) rests once landed.
    [[nodiscard]] ui::Rect LandingRect(int die) const;
    // "16 BIG", "9 SMALL", "TRIPLE 4": what a settled roll shows under the dice.
    [[nodiscard]] static std::string TotalText(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3);
    [[nodiscard]] static lang::Text Total(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3);

    void Update() override;
    [[nodiscard]] bool animating() const override { return phase() != Phase::Idle; }

    static constexpr double kFrameSeconds = 0.1;
    static constexpr double kSettleSeconds = 0.4;
    static constexpr double kThrowSeconds = 0.4;
    static constexpr double kHopSeconds = 0.2;
    static constexpr double kBounceSeconds = 0.36;
    static constexpr std::array<double, 3> kLandAt{0.6, 1.4, 2.2};
    static constexpr double kShowUntil = 4.0;
    static constexpr double kGoneAt = 4.5;
    static constexpr float kDieSide = 100;

private:
    void Place(double elapsed);
    void ShowThrown(bool shown);

    double rollStart_ = -1;  // game time of the running roll's start; below 0: none
    std::array<std::int32_t, 3> faces_{};   // shown now
    std::array<std::int32_t, 3> target_{};  // the server's
};
