/*
 * Gives a page a StartEmbeddedServer that throws whatever the arguments are.
 */
#include <stdexcept>

#include "app/EmbeddedServer.h"

EmbeddedServer StartEmbeddedServer(const std::vector<std::string>&, std::shared_ptr<const server::ServerClock>) {
    throw std::invalid_argument("a page plays against the server that served it, and none was given");
}
