// The table scene on a test engine, opened as start-up leaves it: the session started with
// a balance (both sound switches on) and the table set up, without a game server.
// Everything is then driven by taps at widget centres and by the manual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/TableScene.h"
#include "board/ChipSelecter.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "engine/GameObject.h"
#include "platform/Culture.h"
#include "rules/Chips.h"
#include "support/TestEngine.h"
#include "table/Constants.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Label.h"
#include "ui/SoundPlayer.h"
#include "ui/TapArea.h"

namespace testing_support {

// Keeps the clips that sounded, in order.
struct RecordingSoundOutput : ui::SoundOutput {
    std::vector<std::string> clips;
    std::vector<float> volumes;
    void PlaySound(const std::string& clip, float volume, float) override {
        clips.push_back(clip);
        volumes.push_back(volume);
    }
};

class TestTable {
public:
    // beforeScene runs on the fresh engine before the scene is built: platform services that
    // the scene meets when it wakes are installed there.
    explicit TestTable(std::int64_t balance = 1'000'000,
                       const std::function<void(TestEngine&)>& beforeScene = {}) {
        if (beforeScene) beforeScene(t);
        platform::Culture::SetCurrent(platform::Culture::Invariant());
        ui::SoundPlayer::SetOutput(&sounds);
        RegisterTableScene(t.engine, *session);
        t.engine.LoadScene(kTableScene);
        t.Frames(1);
        system = KobalSystem::Instance();
        session->Init(balance, 0);
        system->Init();
        t.Advance(0.2);  // the loading panel closes
    }
    ~TestTable() { ui::SoundPlayer::SetOutput(nullptr); }
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    ui::TapArea* Tap(const ui::Widget& widget) { return ui::Canvas::TapCenterOf(t.engine, widget); }
    ui::TapArea* TapSpot(int type) { return Tap(SpotArea(type)); }
    ui::TapArea* TapChip(int kind) { return Tap(Chip(kind)); }
    ui::TapArea* TapRebet() { return Tap(*system->_btnRebet); }
    ui::TapArea* TapClear() { return Tap(*system->_btnClearBets); }

    DiceSlotItem& Spot(int type) {
        return *system->_ListDiceSlotItem->_listDiceSlotItem.at(static_cast<std::size_t>(type));
    }
    ui::TapArea& SpotArea(int type) { return *Spot(type).GetComponent<ui::TapArea>(); }
    ui::Button& Chip(int kind) {
        return *system->_chipSelecter->chipButton.at(static_cast<std::size_t>(kind - 1));
    }
    std::string ChipLabel(int type) { return Spot(type)._chipFont->text(); }
    // The stake a spot's chip label reads as.
    std::int64_t LabelStake(int type) { return rules::ReadChipText(ChipLabel(type)).amount; }
    engine::GameObject& Object(std::string_view path) {
        for (engine::GameObject* root : t.engine.RootObjects()) {
            if (root->name() == path) return *root;
            std::size_t slash = path.find('/');
            if (slash != std::string_view::npos && root->name() == path.substr(0, slash)) {
                if (engine::GameObject* found = root->Find(path.substr(slash + 1))) return *found;
            }
        }
        throw std::runtime_error("no object " + std::string(path));
    }
    template <class T>
    static bool Shown(const engine::Handle<T>& handle) {
        if constexpr (std::is_same_v<T, engine::GameObject>) {
            return handle->activeInHierarchy();
        } else {
            return handle->gameObject().activeInHierarchy();
        }
    }
    bool MessageShown() { return Shown(system->_message); }
    std::string MessageTitle() { return system->_message->text(); }

    KobalLocalDB ownSession;  // each table plays a session of its own
    TestEngine t;
    RecordingSoundOutput sounds;
    KobalLocalDB* session = &ownSession;
    KobalSystem* system = nullptr;
};

}  // namespace testing_support
