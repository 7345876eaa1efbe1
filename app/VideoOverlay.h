// The placeholder of a rewarded video as scene objects: a full-screen overlay that counts
// the video's seconds down in real time, with a close button. Closing it early is a skip,
// the end is a finished view. On waking it offers itself to the installed local video
// service when that service wants its videos shown in the scene.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "platform/LocalRewardedVideos.h"

namespace ui {
class Label;
}

class VideoOverlay : public engine::Component, public LocalRewardedVideos::Presenter {
public:
    engine::Handle<engine::GameObject> _screen;  // shown while a video plays
    engine::Handle<ui::Label> _countdown;         // whole seconds left

    void Present(double seconds, std::function<void(bool watchedToEnd)> closed) override;
    void OnClickClose();
    [[nodiscard]] bool presenting() const { return static_cast<bool>(closed_); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine CorPlay(double seconds);
    void End(bool watchedToEnd);

    std::function<void(bool)> closed_;
};
