// What the game asks of the application: its version, quitting, opening a URL, the
// screen's orientation rules and the device's identifier.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Engine;
class SettingsStore;

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct Screen {
    ScreenOrientation orientation = ScreenOrientation::AutoRotation;
    bool autorotateToPortrait = true;
    bool autorotateToPortraitUpsideDown = true;
    bool autorotateToLandscapeLeft = true;
    bool autorotateToLandscapeRight = true;
};

class Application {
public:
    explicit Application(Engine& engine) : engine_(engine) {}

    [[nodiscard]] static std::string version();
    void Quit();

    // Every URL asked for is kept, in order; the hook (filled by the app) opens it.
    void OpenURL(const std::string& url);
    void SetOpenUrlHook(std::function<void(const std::string&)> hook) { openUrl_ = std::move(hook); }
    [[nodiscard]] const std::vector<std::string>& openedUrls() const { return openedUrls_; }

    // 32 hexadecimal digits, made once and kept in the settings store.
    [[nodiscard]] std::string deviceUniqueIdentifier();

    Screen screen;

private:
    Engine& engine_;
    std::function<void(const std::string&)> openUrl_;
    std::vector<std::string> openedUrls_;
};

}  // namespace engine
