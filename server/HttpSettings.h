// The cpp-httplib settings the load tool's fixed-body baseline runs with. The game server
// itself answers through HttpServer.
#pragma once

#include <httplib.h>

#include <cstddef>

namespace server {

void ApplyHttpSettings(httplib::Server& server, std::size_t threads);
// Binds to 127.0.0.1 (port 0 picks a free one); returns the port, or -1.
int BindLoopback(httplib::Server& server, int port);

}  // namespace server
