// Seats the player at the game server's live table and takes them back to their own. Once the
// table has opened (signed in, the session started) and between rounds, it makes the live
// channel, hands the round to it and joins; leaving waits until none of the player's chips
// are on the live table's roll. The table's LIVE button switches between the two.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"

class KobalSystem;
namespace table {
class LiveRoundChannel;
}

class LiveSeat final : public engine::Component {
public:
    // wanted: to the live table as soon as the table opens (sicbo --live, the page's ?live).
    LiveSeat(KobalSystem& table, std::string serverUrl, std::string tableName, std::string caFile, bool wanted);

    [[nodiscard]] bool seated() const { return channel_.get() != nullptr; }
    [[nodiscard]] bool wanted() const { return wanted_; }
    // The LIVE button: to the live table, or back once the player's chips are off its roll.
    void Toggle();

protected:
    void Start() override;
    void Update() override;

private:
    void Sit(KobalSystem& table);
    void Leave(KobalSystem& table);
    void ShowChoice(KobalSystem& table);

    engine::Handle<KobalSystem> table_;
    std::string serverUrl_;
    std::string tableName_;
    std::string caFile_;
    bool wanted_;
    engine::Handle<table::LiveRoundChannel> channel_;
    int shown_ = -1;  // what the button last said: 0 LIVE, 1 MY TABLE
};
