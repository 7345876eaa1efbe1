// Feeds arbitrary bodies to the game server's request handler over a real SQLite file. Every
// body must get exactly one reply: a 2xx answer or a 4xx error document, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/DiceSource.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/Storage.h"

namespace {

struct World {
    std::filesystem::path directory;
    server::SeededDiceSource dice{7};
    server::ManualServerClock clock{1'800'000'000};
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::RequestHandler> handler;
    int runs = 0;

    World() {
        char pattern[] = "/tmp/sicbo-fuzz-XXXXXX";
        directory = mkdtemp(pattern);
        Reset();
    }
    ~World() {
        handler.reset();
        storage.reset();
        std::filesystem::remove_all(directory);
    }
    // A fresh file now and then keeps the rounds table from growing for the whole run.
    void Reset() {
        handler.reset();
        storage.reset();
        for (int number = 0; number < server::Storage::kFiles; ++number) {
            const std::string file = server::Storage::FilePath((directory / "server.db").string(), number);
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
        }
        storage = std::make_unique<server::Storage>((directory / "server.db").string());
        server::GameRules rules;
        rules.renewalPeriodSeconds = 3600;
        handler = std::make_unique<server::RequestHandler>(*storage, dice, clock, rules);
        (void)handler->Handle(R"({"data":{"user_id":"fuzz","user_name":"Fuzz"},"cmd":"login"})");
    }
};

World& TheWorld() {
    static World world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    if (++world.runs % 20000 == 0) world.Reset();
    world.clock.Advance(900);
    // Back to a known balance so the seed rounds stay valid and reach the payout code.
    {
        if (auto player = world.storage->FindPlayer("fuzz")) {
            server::PlayerRow topped = *player;
            topped.money = 1'000'000;
            topped.recordViewCount = 2;
            world.storage->UpdateCounters(*player, topped);
        }
    }
    const server::Reply reply =
        world.handler->Handle(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool answered = (reply.status == 200 || (reply.status >= 400 && reply.status < 500)) &&
                          !reply.body.empty() && reply.body.front() == '{' && reply.body.back() == '}';
    if (!answered) std::abort();
    return 0;
}
