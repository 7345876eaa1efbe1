// Routines: C++20 coroutines that run across frames on a component.
//
//   engine::Routine Blink(ui::Sprite* mark) {      // parameters by value: references dangle
//       for (;;) {
//           co_await engine::WaitForSeconds{0.5};   // game time, scaled by the time scale
//           co_await engine::WaitForSecondsRealtime{1};
//           co_await engine::NextFrame{};
//       }
//   }
//   component.StartCoroutine(Blink(mark));
//
// A routine starts lazily: StartCoroutine runs it at once up to its first wait, then the
// engine resumes it once per frame at most, after the frame's updates and delayed calls.
// It ends when it returns, when it is stopped, or when its object is hidden or destroyed;
// ending destroys its frame, so its locals are destroyed with it.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/Clock.h"

namespace engine {

enum class WaitKind : std::uint8_t { NextFrame, GameTime, RealTime };

struct WaitState {
    WaitKind kind = WaitKind::NextFrame;
    Ticks until = 0;             // on the game or the real clock, by kind
    std::int64_t frameSuspended = 0;  // never resumed in the frame it suspended in
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using HandleType = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
    [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
    [[nodiscard]] HandleType handle() const { return handle_; }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = nullptr;
    }

private:
    explicit Routine(HandleType handle) : handle_(handle) {}
    HandleType handle_;
};

// Fills the routine's wait from the current engine's clocks.
void BeginWait(WaitState& wait, WaitKind kind, Ticks duration);

namespace detail {
template <WaitKind Kind>
struct WaitAwaiter {
    Ticks duration = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType handle) const {
        BeginWait(handle.promise().wait, Kind, duration);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits this many seconds of game time; stands still while the time scale is 0.
struct WaitForSeconds {
    double seconds;
    auto operator co_await() const {
        return detail::WaitAwaiter<WaitKind::GameTime>{SecondsToTicks(seconds)};
    }
};

// Waits this many seconds of real time, whatever the time scale.
struct WaitForSecondsRealtime {
    double seconds;
    auto operator co_await() const {
        return detail::WaitAwaiter<WaitKind::RealTime>{SecondsToTicks(seconds)};
    }
};

struct NextFrame {
    auto operator co_await() const { return detail::WaitAwaiter<WaitKind::NextFrame>{0}; }
};

// Names a started routine so that it can be stopped; empty when nothing was started.
struct Coroutine {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const Coroutine&) const = default;
};

}  // namespace engine
