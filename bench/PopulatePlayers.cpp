// Makes a database with N players "load-0" to "load-(N-1)", each with the same balance, as
// many logins would (seeds and all), so that wrk can play rounds among a million players from the start.
//   populate_players DB_PATH COUNT BALANCE
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/FairDice.h"
#include "server/RequestHandler.h"
#include "server/Storage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: populate_players DB_PATH COUNT BALANCE\n";
        return 2;
    }
    const std::int64_t count = std::stoll(argv[2]);
    const std::int64_t balance = std::stoll(argv[3]);
    try {
        server::SqliteStorage storage(argv[1], server::SqliteStorage::Open::CreateIfMissing);
        const server::GameRules rules;
        // The files take their writers side by side.
        const std::int64_t writers = 8;
        std::vector<std::thread> threads;
        for (std::int64_t writer = 0; writer < writers; ++writer) {
            threads.emplace_back([&, writer] {
                for (std::int64_t id = writer; id < count; id += writers) {
                    server::PlayerRow player{.userId = "load-" + std::to_string(id),
                                             .userName = "load",
                                             .money = balance,
                                             .recordViewCount = rules.recordViewsPerPlayer,
                                             .adViewCount = rules.adViewsPerPeriod,
                                             .adViewRenewalTime = 4'000'000'000,
                                             .serverSeed = protocol::fair::NewServerSeed(),
                                             .clientSeed = protocol::fair::NewClientSeed()};
                    storage.InsertPlayer(player);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    } catch (const std::exception& error) {
        std::cerr << "populate_players: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
