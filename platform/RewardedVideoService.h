// What the game asks of a rewarded-video service: initialise it with the game's identifier,
// ask whether a video is ready for a placement, and show one; the result (failed, skipped,
// finished) arrives on the main thread. The app installs the service.
#pragma once

#include <functional>
#include <string>

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class RewardedVideoService {
public:
    virtual ~RewardedVideoService() = default;

    virtual void Initialize(const std::string& gameId) = 0;
    [[nodiscard]] virtual bool IsReady(const std::string& placement) const = 0;
    virtual void Show(const std::string& placement, std::function<void(ShowResult)> done) = 0;

    static void Install(RewardedVideoService* service) { installed_ = service; }
    [[nodiscard]] static RewardedVideoService* Installed() { return installed_; }

private:
    static inline RewardedVideoService* installed_ = nullptr;
};
