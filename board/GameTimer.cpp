/*
 * Both TimerStart overloads fill the same three fields, the queue, the time left and the run flag,
 * and Update consumes them frame by frame. Starting again replaces the queue and time of a running
 * countdown. A missing label only skips the display; the count goes on.
 */
#include "board/GameTimer.h"

#include <string>
#include <utility>

#include "engine/Engine.h"
#include "ui/Label.h"

void GameTimer::TimerStart(ui::Color color, std::int32_t sec, std::shared_ptr<Queue> timeSequence) {
    _timeSequence = std::move(timeSequence);
    _curTime = static_cast<float>(sec);
    SetTime(static_cast<std::int32_t>(_curTime));
    SetTimeColor(color);
    _run = true;
}

void GameTimer::TimerStart(ui::Color color, std::int32_t sec,
                           std::shared_ptr<TimeSequence> timeSequence) {
    _curTime = static_cast<float>(sec);
    _timeSequence = std::make_shared<Queue>();
    _timeSequence->push_back(std::move(timeSequence));
    SetTime(static_cast<std::int32_t>(_curTime));
    SetTimeColor(color);
    _run = true;
}

void GameTimer::SetTime(std::int32_t time) {
    if (ui::Label* label = _mainTimer.get()) label->SetText(std::to_string(time));
}

void GameTimer::SetTimeColor(ui::Color color) {
    if (ui::Label* label = _mainTimer.get()) label->color = color;
}

void GameTimer::Update() {
    if (!_run) return;
    if (_timeSequence && !_timeSequence->empty() && _timeSequence->front() &&
        _timeSequence->front()->Time >= _curTime) {
        // Taken out of the queue before it is invoked, since the action may push entries or start
        // the timer again.
        std::shared_ptr<TimeSequence> due = std::move(_timeSequence->front());
        _timeSequence->pop_front();
        due->Invoke();
    }
    if (_curTime > 0) {
        _curTime -= static_cast<float>(engine().time().fixedDeltaTime());
        // The cast cuts the fraction: 4.98 left shows 4.
        SetTime(static_cast<std::int32_t>(_curTime));
    } else {
        // An entry with mark 0 still had its chance above in this frame.
        _run = false;
        _curTime = 0;
    }
}
