/*
 * Runs one rewarded video at a time and hands its result back through a timer. Show marks the
 * service busy and takes the result from the presenter if there is one, else from the front of the
 * script; Finish ends the showing and passes the result on. Nothing is ready until Initialize has
 * had a non-empty game identifier and the ready delay has passed.
 */
#include "platform/LocalRewardedVideos.h"

#include <memory>

#include "engine/Log.h"

LocalRewardedVideos::LocalRewardedVideos(engine::Engine& engine, Options options)
    : options_(options), timers_(engine) {}

LocalRewardedVideos::~LocalRewardedVideos() {
    if (Installed() == this) Install(nullptr);
}

void LocalRewardedVideos::Initialize(const std::string& gameId) {
    gameId_ = gameId;
    if (gameId.empty()) {
        engine::Log::Warning("rewarded videos: no game identifier, no videos");
        return;
    }
    timers_.After(options_.readySeconds, [this] { ready_ = true; });
}

bool LocalRewardedVideos::IsReady(const std::string& placement) const {
    return ready_ && !showing_ && !placement.empty();
}

void LocalRewardedVideos::Show(const std::string& placement, std::function<void(ShowResult)> done) {
    if (!IsReady(placement)) {
        Finish(ShowResult::Failed, std::move(done));
        return;
    }
    showing_ = true;
    ++shown_;
    if (presenter_ != nullptr) {
        // The presenter may keep this callback longer than the service lives. The weak pointer
        // expires with alive_, and the check keeps the callback from touching a destroyed object.
        std::weak_ptr<bool> alive = alive_;
        presenter_->Present(options_.videoSeconds, [this, alive, done = std::move(done)](bool watchedToEnd) mutable {
            if (alive.expired()) return;
            Finish(watchedToEnd ? ShowResult::Finished : ShowResult::Skipped, std::move(done));
        });
        return;
    }
    ShowResult result = ShowResult::Finished;
    if (!script_.empty()) {
        result = script_.front();
        script_.pop_front();
    }
    // Only a finished view takes the video's length; a scripted skip or failure has no playing
    // time.
    double seconds = result == ShowResult::Finished ? options_.videoSeconds : 0;
    timers_.After(seconds, [this, result, done = std::move(done)]() mutable { Finish(result, std::move(done)); });
}

// Results reach the game on a later frame, never from inside Show.
void LocalRewardedVideos::Finish(ShowResult result, std::function<void(ShowResult)> done) {
    showing_ = false;
    timers_.After(0, [result, done = std::move(done)] {
        if (done) done(result);
    });
}
