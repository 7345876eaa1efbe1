/*
 * Turns the caller's flags into a running in-process game server and hands back its owner together
 * with the address it answers on.
 */
#include "app/EmbeddedServer.h"

#include <utility>

#include "engine/Log.h"
#include "server/GameServer.h"
#include "server/ServerFlags.h"

EmbeddedServer StartEmbeddedServer(const std::vector<std::string>& flags,
                                   std::shared_ptr<const server::ServerClock> clock) {
    server::ServerFlags read = server::ParseServerFlags(flags, server::kGameDataFolder);
    if (!read.options.rules.ownerCheck) {
        engine::Log::Warning("game server: --no-owner-check: anyone may play any player's chips; for tests only");
    }
    // A null clock leaves the one already in the parsed options.
    if (clock) read.options.clock = std::move(clock);
    EmbeddedServer embedded;
    // Owned before Start runs, so a throw from there still deletes the server.
    embedded.server = {new server::GameServer(std::move(read.options)),
                       [](server::GameServer* game) { delete game; }};
    embedded.server->Start();
    embedded.url = embedded.server->url();
    engine::Log::Info("game server on " + embedded.url);
    return embedded;
}
