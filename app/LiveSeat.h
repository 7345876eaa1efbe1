// Seats the player at the game server's live table once the table has opened (signed in,
// the session started): it makes the live channel, hands the round to it and joins. The
// single-player round goes on until then.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"

class KobalSystem;

class LiveSeat final : public engine::Component {
public:
    LiveSeat(KobalSystem& table, std::string serverUrl, std::string tableName, std::string caFile);

    [[nodiscard]] bool seated() const { return seated_; }

protected:
    void Update() override;

private:
    engine::Handle<KobalSystem> table_;
    std::string serverUrl_;
    std::string tableName_;
    std::string caFile_;
    bool seated_ = false;
};
