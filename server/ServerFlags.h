// The command line of `sicbo-server`.
#pragma once

#include <string>
#include <vector>

#include "server/GameServer.h"

namespace server {

struct ServerFlags {
    ServerOptions options;
    bool help = false;
    bool version = false;
};

// Throws std::invalid_argument with a message for the user. Picks the dice source too.
ServerFlags ParseServerFlags(const std::vector<std::string>& args);

// $XDG_DATA_HOME/sicbo/server.db, else ~/.local/share/sicbo/server.db.
std::string DefaultDatabasePath();

extern const char* const kServerUsage;

}  // namespace server
