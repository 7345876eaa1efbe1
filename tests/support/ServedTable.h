// The table scene with a game server played by the test: a round goes through the roll
// button and an answer the test words, and is over when the table opens again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/NetworkManager.h"
#include "support/FakeHttpSender.h"
#include "support/TestTable.h"

namespace testing_support {

class ServedTable {
public:
    explicit ServedTable(std::int64_t balance) : table(balance) {
        NetworkManager* network = NetworkManager::Instance();
        network->local_url = "http://127.0.0.1:9/sicbo";
        network->SetHttpSender(&sender);
        table.session->ID = "p1";
    }
    ~ServedTable() { NetworkManager::Instance()->SetHttpSender(nullptr); }
    ServedTable(const ServedTable&) = delete;
    ServedTable& operator=(const ServedTable&) = delete;

    ui::Button& Button(std::string_view name) {
        return *table.Object("Table/" + std::string(name)).GetComponent<ui::Button>();
    }
    void TapUndo() { table.Tap(*table.system->_btnUndo); }
    void TapDouble() { table.Tap(*table.system->_btnDouble); }
    // Rolls; when the roll goes out, the server answers with the winnings on top of the
    // balance left, and results as the answer's game_result entries. Returns whether a
    // round was played.
    bool Round(std::int64_t won = 0, const std::string& results = "", const std::string& dice = "1,2,4") {
        std::size_t before = sender.sent.size();
        table.Tap(Button("BtnRoll"));
        if (sender.sent.size() == before) return false;
        const std::string balance = std::to_string(table.session->TotalBalance() + won);
        FakeHttpSender::Answer(*sender.sent.back(), R"({"cmd":"game","data":{"user_money":)" + balance +
                                                        R"(,"total_winnings":)" + std::to_string(won) +
                                                        R"(,"dice":[)" + dice + R"(],"game_result":[)" + results +
                                                        R"(],"game_record":[[)" + dice + "]]}}");
        table.t.Advance(10);
        return true;
    }

    TestTable table;
    FakeHttpSender sender;
};

}  // namespace testing_support
