// Request bodies as the client writes them, for the server's tests and the cluster's driver.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/PayTable.h"

namespace server_test {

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

inline std::string FairBody(const std::string& id, const std::string& clientSeed) {
    return R"({"cmd":"fair","data":{"user_id":)" + Quoted(id) + R"(,"client_seed":)" + Quoted(clientSeed) + "}}";
}

inline std::string PaymentBody(const std::string& id, const std::string& type) {
    return R"({"data":{"type":)" + Quoted(type) + R"(,"user_id":)" + Quoted(id) +
           R"(,"product_id":"","payment_receipt":"payment_receipt__)" + id +
           R"(_12/22/2026 11:00:00 PM","ad_view_max":0,"ad_view_count":0,"record_view_count":0},"cmd":"payment"})";
}

}  // namespace server_test
