// What the game asks of a games-services client: sign-in of the local player, the player's
// id, name and picture, score reports to a leaderboard, sign-out. Callbacks arrive on the
// main thread. The app installs a client; activation makes it the one the game talks to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PlayerPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // RGBA, row by row
};

class GamesServicesClient {
public:
    struct Configuration {};  // every option at its default

    virtual ~GamesServicesClient() = default;

    virtual void Initialize(const Configuration& configuration) = 0;
    virtual void SetDebugLogging(bool on) = 0;

    [[nodiscard]] virtual bool IsAuthenticated() const = 0;
    virtual void Authenticate(std::function<void(bool signedIn)> done) = 0;
    [[nodiscard]] virtual std::string DisplayName() const = 0;
    [[nodiscard]] virtual std::string PlayerId() const = 0;
    [[nodiscard]] virtual std::optional<PlayerPicture> Picture() const = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboard,
                             std::function<void(bool accepted)> done) = 0;
    virtual void SignOut() = 0;
    // The secret this device holds for the signed-in player, which proves to the game server
    // that the player is played here; empty when no one is signed in.
    [[nodiscard]] virtual std::string DeviceSecret() const = 0;
    // A secret the device is to hold in place of DeviceSecret(), given to the server with the
    // next login, which ends the old one on every other device; empty while none waits.
    [[nodiscard]] virtual std::string NewDeviceSecret() const { return {}; }
    // The server took `secret`, the NewDeviceSecret() that was sent: the device's from now on.
    virtual void KeepNewDeviceSecret(const std::string& secret) { (void)secret; }

    // The client the platform offers (installed by the app or a test), and the active one.
    static void Install(GamesServicesClient* client) {
        installed_ = client;
        if (client == nullptr) active_ = nullptr;
    }
    [[nodiscard]] static GamesServicesClient* Installed() { return installed_; }
    static void Activate() { active_ = installed_; }
    [[nodiscard]] static GamesServicesClient* Active() { return active_; }

private:
    static inline GamesServicesClient* installed_ = nullptr;
    static inline GamesServicesClient* active_ = nullptr;
};
