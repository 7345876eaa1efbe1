/*
 * Carries out the game's requests through the engine it was built with, or through the URL hook.
 */
#include "engine/Application.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsStore.h"
#include "engine/Version.h"

namespace engine {

namespace {
constexpr const char* kDeviceIdKey = "DeviceUniqueIdentifier";
}

std::string Application::version() { return SICBO_VERSION; }

void Application::Quit() { engine_.Quit(); }

void Application::OpenURL(const std::string& url) {
    openedUrls_.push_back(url);
    if (openUrl_) {
        openUrl_(url);
    } else {
        Log::Info("open URL: " + url);
    }
}

std::string Application::deviceUniqueIdentifier() {
    SettingsStore& settings = engine_.settings();
    // An empty stored value counts as none, and a new identifier is made.
    if (auto stored = settings.GetString(kDeviceIdKey); stored && !stored->empty()) return *stored;
    std::string id = Random::HexId(32);
    settings.SetString(kDeviceIdKey, id);
    // Saved at once, so that the next run finds this identifier instead of making another.
    settings.Save();
    return id;
}

}  // namespace engine
