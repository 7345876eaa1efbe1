#include "engine/Application.h"

#include <random>

#include "engine/Engine.h"
#include "engine/Log.h"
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
    if (auto stored = settings.GetString(kDeviceIdKey); stored && !stored->empty()) return *stored;
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 8; ++i) {
        unsigned word = source();
        for (int nibble = 0; nibble < 4; ++nibble) id += kHex[(word >> (nibble * 4)) & 0xF];
    }
    settings.SetString(kDeviceIdKey, id);
    settings.Save();
    return id;
}

}  // namespace engine
