// The game's contact with the rewarded-video service: initialises it with the game's
// identifier, shows a video when the shop asks for one, and has every view watched to the
// end booked with the server. Skipped and failed videos change nothing.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/MonoSingleton.h"
#include "platform/RewardedVideoService.h"

class RewardedAds : public MonoSingleton<RewardedAds> {
public:
    static constexpr const char* kPlacement = "rewardedVideo";
    static constexpr const char* kDefaultGameID = "3718542";

    void Init();
    void ShowAdvertise();
    void ShowResult(::ShowResult result);

    // Told of every video watched to the end; the table scene has it booked with the server.
    std::function<void()> onVideoFinished;
    // Told of a video that was skipped or failed, which books nothing.
    std::function<void(::ShowResult)> onVideoNotFinished;

    // The app's registration with the advertising service, set by the deployment.
    void SetGameID(std::string gameId) { GameID = std::move(gameId); }
    [[nodiscard]] const std::string& gameId() const { return GameID; }

protected:
    // The service must know the game before the first video is asked for.
    void Start() override { Init(); }

private:
    std::string GameID = kDefaultGameID;
};
