/*
 * Animates a roll of three dice and shows its result, with two mechanisms started together by
 * Roll. The RollDice coroutine swaps the faces, plays the sound, logs the total and reports
 * completion. Meanwhile Update compares the engine's clock with rollStart_ and has Place position
 * the dice, shadows and total for the current phase. They share target_, the result, and faces_,
 * what each die shows until it lands. A negative rollStart_ means no roll is on screen, and Land
 * uses that to go straight to the result.
 */
#include "board/Dice.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "ui/Label.h"
#include "ui/SoundPlayer.h"
#include "ui/Sprite.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kDieGap = 24;
constexpr float kShownLarger = 0.2f;  // the settled result grows by this much
constexpr double kGrowSeconds = 0.2;

std::int32_t RandomFace() {
    return engine::Random::Range(1, 7);
}

// Cubic ease: quick at first, slow at the end, so u = 0.5 gives 0.875. The clamp lets Place pass a
// time beyond the growth's end and keep the full size.
double EaseOut(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return 1 - (1 - u) * (1 - u) * (1 - u);
}

ui::Rect Lerp(const ui::Rect& from, const ui::Rect& to, double u) {
    auto mix = [u](float a, float b) { return static_cast<float>(a + (b - a) * u); };
    return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)};
}

// Grows about the centre: a 100-wide rect with by = 0.2 becomes 120 wide and starts 10 further
// left.
ui::Rect Grown(const ui::Rect& rect, float by) {
    const float dw = rect.width * by, dh = rect.height * by;
    return {rect.x - dw / 2, rect.y - dh / 2, rect.width + dw, rect.height + dh};
}

// How high a die is off the felt at `t` seconds into the roll: thrown in an arc, hopping
// while it rolls, then a few decaying bounces once its face is held.
struct Pose {
    // Offsets from the die's LandingRect. Place subtracts lift from y, so a positive lift is up
    // and a negative one is below the resting place.
    float dx = 0;
    float lift = 0;
};

Pose PoseOf(int die, double t) {
    const double land = Dice::kLandAt[static_cast<std::size_t>(die)];
    if (t < Dice::kThrowSeconds) {
        // At u = 0, die 0 is 420 to the left and 230 low; at u = 0.5, along is 0.125, so it is
        // 52.5 left and 101.25 up. Both offsets reach zero at u = 1.
        const double u = t / Dice::kThrowSeconds;
        const double along = 1 - EaseOut(u);
        // From low on the left of the board, over an arc, easing out into place.
        return {static_cast<float>(-(420 - 90 * die) * along),
                static_cast<float>(-230 * along + 130 * std::sin(kPi * u))};
    }
    if (t < land) {
        // Whole hops from the end of the throw to the landing, so each meets the felt there.
        const double dt = t - Dice::kThrowSeconds;
        return {static_cast<float>(8 * std::sin(2 * kPi * dt / Dice::kHopSeconds)),
                static_cast<float>(30 * std::abs(std::sin(kPi * dt / Dice::kHopSeconds)))};
    }
    const double since = t - land;
    if (since < Dice::kBounceSeconds) {
        // Three bounces fill the time, each lower than the last as the exponential shrinks them.
        constexpr double bounce = Dice::kBounceSeconds / 3;
        return {0, static_cast<float>(20 * std::exp(-since / 0.1) * std::abs(std::sin(kPi * since / bounce)))};
    }
    return {};
}

}  // namespace

void Dice::SetDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3) {
    if (ui::Label* label = _resultDice.get()) {
        label->SetText(std::to_string(dice1) + " " + std::to_string(dice2) + " " +
                       std::to_string(dice3));
    }
    faces_ = {dice1, dice2, dice3};
}

lang::Text Dice::Total(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3) {
    // Triples are tested before the total, so 4 4 4 reads TRIPLE 4 and not 12 BIG. Otherwise 10 is
    // the highest SMALL and 11 the lowest BIG.
    if (dice1 == dice2 && dice2 == dice3) return lang::TrIn("roll", "TRIPLE {face}").With("face", std::to_string(dice1));
    const std::int64_t total = std::int64_t{dice1} + dice2 + dice3;
    return (total <= 10 ? lang::TrIn("roll", "{total} SMALL") : lang::TrIn("roll", "{total} BIG"))
        .With("total", std::to_string(total));
}

std::string Dice::TotalText(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3) {
    return Total(dice1, dice2, dice3).str();
}

ui::Rect Dice::LandingRect(int die) const {
    const float row = 3 * kDieSide + 2 * kDieGap;
    const ui::Point middle = throwArea.Center();
    return {middle.x - row / 2 + static_cast<float>(die) * (kDieSide + kDieGap), middle.y - kDieSide / 2, kDieSide,
            kDieSide};
}

Dice::Phase Dice::phase() const {
    // Zero is a valid start time, so only a negative value stands for no roll.
    if (rollStart_ < 0) return Phase::Idle;
    const double elapsed = engine().time().time() - rollStart_;
    if (elapsed < kLandAt[2] + kSettleSeconds) return Phase::Tumbling;
    if (elapsed < kShowUntil) return Phase::Showing;
    if (elapsed < kGoneAt) return Phase::Leaving;
    return Phase::Idle;
}

double Dice::SecondsUntilGone() const {
    if (phase() == Phase::Idle) return 0;
    return rollStart_ + kGoneAt - engine().time().time();
}

void Dice::ShowThrown(bool shown) {
    for (std::size_t die = 0; die < 3; ++die) {
        if (ui::Label* face = _thrownDice[die].get()) face->gameObject().SetActive(shown);
        if (ui::Sprite* shadow = _shadows[die].get()) shadow->gameObject().SetActive(shown);
    }
    // The total needs the Showing phase as well, so turning the dice on at the start of a roll
    // leaves it hidden.
    if (ui::Label* total = _resultTotal.get()) total->gameObject().SetActive(shown && phase() == Phase::Showing);
}

void Dice::Place(double elapsed) {
    const Phase now = phase();
    const bool settled = now != Phase::Tumbling;
    const double grow = settled ? EaseOut((elapsed - kLandAt[2] - kSettleSeconds) / kGrowSeconds) : 0;
    // Squared so the dice set off slowly: halfway through the time they have covered a quarter of
    // the way to historyFaces.
    const double leave = now == Phase::Leaving ? std::pow((elapsed - kShowUntil) / (kGoneAt - kShowUntil), 2) : 0;
    for (std::size_t die = 0; die < 3; ++die) {
        const ui::Rect land = LandingRect(static_cast<int>(die));
        const Pose pose = settled ? Pose{} : PoseOf(static_cast<int>(die), elapsed);
        ui::Rect at = Grown({land.x + pose.dx, land.y - pose.lift, land.width, land.height},
                            static_cast<float>(kShownLarger * grow));
        if (now == Phase::Leaving) at = Lerp(at, historyFaces[die], leave);
        if (ui::Label* face = _thrownDice[die].get()) {
            face->rect = at;
            face->fontSize = at.width;
            // Each die switches to its result at its own landing time by the clock, whatever face
            // the coroutine last set.
            const std::string text = std::to_string(elapsed >= kLandAt[die] ? target_[die] : faces_[die]);
            if (face->text() != text) face->SetText(text);
        }
        if (ui::Sprite* shadow = _shadows[die].get()) {
            // The shadow stays on the felt and narrows as its die rises.
            const float narrow = std::clamp(pose.lift / 240.0f, 0.0f, 0.5f) * at.width;
            shadow->rect = {at.x + 6 + narrow / 2, land.y + land.height * 0.86f, at.width - 12 - narrow,
                            land.height * 0.22f};
            shadow->gameObject().SetActive(now != Phase::Leaving);
        }
    }
    if (ui::Label* total = _resultTotal.get()) {
        total->gameObject().SetActive(now == Phase::Showing);
        if (now == Phase::Showing) {
            lang::Text text = "[b]" + Total(target_[0], target_[1], target_[2]);
            if (total->text() != text.str()) total->SetText(std::move(text));
        }
    }
}

void Dice::Update() {
    if (rollStart_ < 0) return;
    if (phase() == Phase::Idle) {
        // Clearing the start makes later calls return at once, so the dice are hidden once per
        // roll.
        rollStart_ = -1;
        ShowThrown(false);
        return;
    }
    Place(engine().time().time() - rollStart_);
}

engine::Routine Dice::RollDice(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                               std::function<void()> fnComplete) {
    target_ = {dice1, dice2, dice3};
    rollStart_ = engine().time().time();
    ShowThrown(true);
    for (int frame = 1; frame <= 22; ++frame) {
        if (frame == 1 || frame == 9 || frame == 17) {
            if (ui::SoundPlayer* sound = _soundRoll.get()) sound->Play();
        }
        // The first die holds its result from frame 7 and the second from frame 15; the third
        // keeps changing until the SetDice after the loop.
        std::int32_t first = frame >= 7 ? dice1 : RandomFace();
        std::int32_t second = frame >= 15 ? dice2 : RandomFace();
        SetDice(first, second, RandomFace());
        // Positions the dice just switched on, before the first wait, so they don't appear where
        // the last roll left them. It needs the faces set above.
        if (frame == 1) Place(0);
        // Undrawn, the faces in between are seen by no one: the roll waits as long in one step.
        if (engine().display() == engine::Engine::Display::None) {
            // At frame 1 this waits 22 frames, as long as the full loop, so fnComplete comes at
            // the same time either way.
            co_await engine::WaitForSeconds{kFrameSeconds * (23 - frame)};
            break;
        }
        co_await engine::WaitForSeconds{kFrameSeconds};
    }
    SetDice(dice1, dice2, dice3);
    co_await engine::WaitForSeconds{kSettleSeconds};

    std::int64_t total = std::int64_t{dice1} + dice2 + dice3;
    engine::Log::Info("<color=teal>RollDice</color> result : <color=orange> " +
                      std::to_string(dice1) + " | " + std::to_string(dice2) + " | " +
                      std::to_string(dice3) + "</color> total = <color=red>" +
                      std::to_string(total) + "</color>");
    if (fnComplete) fnComplete();
    co_await engine::NextFrame{};
}

void Dice::Roll(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3,
                std::function<void()> fnComplete) {
    // Land stops the coroutine by this name, so the two strings must match.
    StartCoroutine(RollDice(dice1, dice2, dice3, std::move(fnComplete)), "RollDice");
}

// Shows the result without the animation. A roll stopped while still waiting never calls its own
// fnComplete; the one given here runs before Land returns.
void Dice::Land(std::int32_t dice1, std::int32_t dice2, std::int32_t dice3, const std::function<void()>& fnComplete) {
    StopCoroutine("RollDice");
    // Without this, Update would go on placing the old roll and switch its shadows and total back
    // on.
    rollStart_ = -1;
    target_ = {dice1, dice2, dice3};
    ShowThrown(false);
    SetDice(dice1, dice2, dice3);
    if (ui::SoundPlayer* sound = _soundRoll.get()) sound->Play();
    if (fnComplete) fnComplete();
}
