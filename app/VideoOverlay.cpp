/*
 * Shows one placeholder video at a time. Present stores the callback and starts a coroutine that
 * rewrites the countdown. Running out and being closed both lead to End, which hides the screen
 * and reports the result. The stored callback doubles as the playing flag, so Present needs a
 * non-empty one for the close button to work.
 */
#include "app/VideoOverlay.h"

#include <string>
#include <utility>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "platform/RewardedVideoService.h"
#include "ui/Label.h"

namespace {

constexpr const char* kPlayRoutine = "CorPlay";

LocalRewardedVideos* SceneVideos() {
    auto* videos = dynamic_cast<LocalRewardedVideos*>(RewardedVideoService::Installed());
    return videos != nullptr && videos->options().presentInScene ? videos : nullptr;
}

}  // namespace

void VideoOverlay::Awake() {
    if (LocalRewardedVideos* videos = SceneVideos()) videos->SetPresenter(this);
}

void VideoOverlay::OnDestroy() {
    if (presenting()) End(false);
    // Another overlay may have registered since, and its registration must survive this one's end.
    if (LocalRewardedVideos* videos = SceneVideos(); videos != nullptr && videos->presenter() == this) {
        videos->SetPresenter(nullptr);
    }
}

void VideoOverlay::Present(double seconds, std::function<void(bool watchedToEnd)> closed) {
    if (presenting()) OnClickClose();
    closed_ = std::move(closed);
    if (engine::GameObject* screen = _screen.get()) screen->SetActive(true);
    StartCoroutine(CorPlay(seconds), kPlayRoutine);
}

void VideoOverlay::OnClickClose() {
    if (!presenting()) return;
    // Left running, the routine would later end whatever video is then playing as watched.
    StopCoroutine(kPlayRoutine);
    End(false);
}

engine::Routine VideoOverlay::CorPlay(double seconds) {
    const engine::Ticks end = engine().time().realTicks() + engine::SecondsToTicks(seconds);
    for (engine::Ticks left = end - engine().time().realTicks(); left > 0;
         left = end - engine().time().realTicks()) {
        // Rounded up: with 2.3 seconds left it shows 3 and sleeps 0.3, until 2 is due.
        engine::Ticks shown = (left + engine::kTicksPerSecond - 1) / engine::kTicksPerSecond;
        if (ui::Label* countdown = _countdown.get()) countdown->SetText(std::to_string(shown));
        // Wake when the number shown changes.
        co_await engine::WaitForSecondsRealtime{
            engine::TicksToSeconds(left - (shown - 1) * engine::kTicksPerSecond)};
    }
    End(true);
}

void VideoOverlay::End(bool watchedToEnd) {
    // Emptied before the call, so the callback may itself present another video.
    std::function<void(bool)> closed = std::exchange(closed_, nullptr);
    if (engine::GameObject* screen = _screen.get()) screen->SetActive(false);
    if (closed) closed(watchedToEnd);
}
