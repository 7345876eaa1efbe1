// What the server tests share: a temporary folder, request bodies as the client writes them,
// and a live server on 127.0.0.1 with a scripted dice source and a clock the test moves.
#pragma once

#include <httplib.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/GameServer.h"
#include "server/PayTable.h"
#include "server/ServerClock.h"
#include "server/Storage.h"
#include "tests/support/TempDir.h"

namespace server_test {

inline constexpr std::int64_t kStart = 1'798'000'000;  // 2026-12-23 04:26:40 UTC

using testing_support::TempDir;

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

inline std::string List(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    return text + "]";
}

inline std::string LoginBody(const std::string& id, const std::string& name = "Player") {
    return R"({"data":{"user_id":)" + Quoted(id) + R"(,"user_name":)" + Quoted(name) + R"(},"cmd":"login"})";
}

inline std::string GameBody(const std::string& id, std::int64_t money, std::int64_t total,
                            const std::vector<std::int64_t>& bets) {
    return R"({"data":{"user_id":)" + Quoted(id) + R"(,"user_money":)" + std::to_string(money) +
           R"(,"total_bet":)" + std::to_string(total) + R"(,"bet_list":)" + List(bets) + R"(},"cmd":"game"})";
}

// A round staking the given amounts on the given types, from a known balance.
inline std::string RoundBody(const std::string& id, std::int64_t balance,
                             const std::vector<std::pair<int, std::int64_t>>& stakes) {
    std::vector<std::int64_t> bets(server::kBetTypeCount, 0);
    std::int64_t total = 0;
    for (const auto& [type, amount] : stakes) {
        bets[static_cast<std::size_t>(type)] += amount;
        total += amount;
    }
    return GameBody(id, balance - total, total, bets);
}

inline std::string PaymentBody(const std::string& id, const std::string& type) {
    return R"({"data":{"type":)" + Quoted(type) + R"(,"user_id":)" + Quoted(id) +
           R"(,"product_id":"","payment_receipt":"payment_receipt__)" + id +
           R"(_12/22/2026 11:00:00 PM","ad_view_max":0,"ad_view_count":0,"record_view_count":0},"cmd":"payment"})";
}

struct Answer {
    int status = 0;
    std::string body;
    rapidjson::Document json;

    [[nodiscard]] const rapidjson::Value& Data() const { return json["data"]; }
    [[nodiscard]] std::int64_t Int(const char* name) const { return Data()[name].GetInt64(); }
    [[nodiscard]] std::string Text(const char* name) const { return Data()[name].GetString(); }
};

inline httplib::Client MakeClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    return client;
}

inline Answer Post(httplib::Client& client, const std::string& body) {
    Answer answer;
    auto result = client.Post("/", body, "text/json");
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.json.Parse(answer.body.c_str());
    return answer;
}

// A real server on a free port, its own database file, dice from a script, a manual clock.
class LiveServer {
public:
    explicit LiveServer(std::vector<server::Roll> rolls = {{6, 2, 4}}, server::GameRules rules = {},
                        std::size_t threads = 8)
        : clock(std::make_shared<server::ManualServerClock>(kStart)) {
        server::ServerOptions options;
        options.dbPath = dir.File("server.db");
        options.rules = rules;
        options.threads = threads;
        options.clock = clock;
        options.dice = std::make_shared<server::ScriptedDiceSource>(std::move(rolls));
        game = std::make_unique<server::GameServer>(std::move(options));
        game->Start();
        client = std::make_unique<httplib::Client>(MakeClient(game->port()));
    }

    Answer Send(const std::string& body) { return Post(*client, body); }

    // The player as stored, and the number of rounds on file.
    std::pair<server::PlayerRow, std::size_t> Stored(const std::string& id) {
        auto player = game->storage().FindPlayer(id);
        if (!player) return {};
        return {*player, game->storage().Rounds(*player).size()};
    }

    TempDir dir;
    std::shared_ptr<server::ManualServerClock> clock;
    std::unique_ptr<server::GameServer> game;
    std::unique_ptr<httplib::Client> client;
};

}  // namespace server_test
