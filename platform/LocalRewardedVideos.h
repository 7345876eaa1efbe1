// A rewarded-video service that runs on this machine. A "video" is a placeholder that a
// presenter shows over the scene for a number of seconds with a close button: closing it
// early is a skip, the end is a finished view. Without a presenter (headless runs, tests)
// the results come from a script, and a finished view once the script is used up.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TimerGroup.h"
#include "platform/RewardedVideoService.h"

namespace engine {
class Engine;
}

class LocalRewardedVideos final : public RewardedVideoService {
public:
    struct Options {
        double readySeconds = 0.5;  // from initialisation to the first ready video
        double videoSeconds = 5;
        bool presentInScene = false;  // the scene's overlay shows each video (a window)
    };

    // Shows the placeholder; calls closed(true) when it ran to its end, closed(false) when
    // the player closed it first.
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual void Present(double seconds, std::function<void(bool watchedToEnd)> closed) = 0;
    };

    LocalRewardedVideos(engine::Engine& engine, Options options);
    ~LocalRewardedVideos() override;
    LocalRewardedVideos(const LocalRewardedVideos&) = delete;
    LocalRewardedVideos& operator=(const LocalRewardedVideos&) = delete;

    void Initialize(const std::string& gameId) override;
    [[nodiscard]] bool IsReady(const std::string& placement) const override;
    void Show(const std::string& placement, std::function<void(ShowResult)> done) override;

    void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
    [[nodiscard]] Presenter* presenter() const { return presenter_; }
    [[nodiscard]] const Options& options() const { return options_; }
    void ScriptResults(std::deque<ShowResult> results) { script_ = std::move(results); }
    [[nodiscard]] const std::string& gameId() const { return gameId_; }
    [[nodiscard]] int shown() const { return shown_; }

private:
    void Finish(ShowResult result, std::function<void(ShowResult)> done);

    Options options_;
    std::string gameId_;
    bool ready_ = false;
    bool showing_ = false;
    int shown_ = 0;
    Presenter* presenter_ = nullptr;
    std::deque<ShowResult> script_;
    engine::TimerGroup timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the presenter's callback
};
