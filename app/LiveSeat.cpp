#include "app/LiveSeat.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "platform/GamesServicesClient.h"
#include "platform/LiveSocket.h"
#include "protocol/WireNames.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "table/LiveRoundChannel.h"

LiveSeat::LiveSeat(KobalSystem& table, std::string serverUrl, std::string tableName, std::string caFile)
    : table_(engine::MakeHandle(table)),
      serverUrl_(std::move(serverUrl)),
      tableName_(std::move(tableName)),
      caFile_(std::move(caFile)) {}

void LiveSeat::Update() {
    KobalSystem* table = table_.get();
    if (seated_ || table == nullptr || !table->tableOpen() || !table->round().betting()) return;
    auto& channel = gameObject().AddComponent<table::LiveRoundChannel>();
    engine::Engine& game = engine();
    const KobalLocalDB& session = table->session();
    channel.Configure([&game, caFile = caFile_] { return platform::MakeLiveSocket(game, caFile); },
                      [url = serverUrl_, name = tableName_, &session] {
                          return table::LiveRoundChannel::AddressOf(url, name, session.ID.value_or(""));
                      },
                      [] {
                          // The device proves the player, as a request does before it has a session.
                          std::vector<platform::HttpHeader> headers;
                          if (GamesServicesClient* games = GamesServicesClient::Active()) {
                              if (std::string secret = games->DeviceSecret(); !secret.empty()) {
                                  headers.push_back({wire::header::authorization,
                                                     std::string(wire::scheme::device) + " " + secret});
                              }
                          }
                          return headers;
                      });
    table->UseChannel(&channel);
    channel.Join();
    seated_ = true;
    engine::Log::Info("live table " + tableName_ + ": joining");
}
