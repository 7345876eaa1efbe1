// A countdown shown in whole seconds, with a queue of timed actions that fire as the time
// left falls to their marks: once a frame the first entry fires if its mark is reached
// (one entry a frame at most), then the time goes down by the engine's fixed time step.
// The timer stops one frame after the time has reached zero; entries left stay unfired.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Object.h"
#include "ui/Color.h"

namespace ui {
class Label;
}

class GameTimer : public engine::Component {
public:
    class TimeSequence {
    public:
        TimeSequence(float time, std::function<void()> sequence)
            : Time(time), _sequence(std::move(sequence)) {}
        void Invoke() const {
            if (_sequence) _sequence();
        }

        float Time;  // fires once the time left is at or below this
        std::function<void()> _sequence;
    };
    // Shared with the caller, who may queue more entries while the timer runs; queued by
    // falling mark, since only the first entry is tested.
    using Queue = std::deque<std::shared_ptr<TimeSequence>>;

    engine::Handle<ui::Label> _mainTimer;
    std::shared_ptr<Queue> _timeSequence;
    float _curTime = 0;
    bool _run = false;

    void TimerStart(ui::Color color, std::int32_t sec, std::shared_ptr<Queue> timeSequence);
    void TimerStart(ui::Color color, std::int32_t sec, std::shared_ptr<TimeSequence> timeSequence);
    void SetTime(std::int32_t time);
    void SetTimeColor(ui::Color color);
    // Counts down by frames, so frames must keep coming while it runs.
    [[nodiscard]] bool animating() const override { return _run; }
    [[nodiscard]] bool countsFrames() const override { return _run; }

protected:
    void Update() override;
};
