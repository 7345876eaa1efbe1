/*
 * Moves the player between the table's own rounds and a live channel shared with others. Toggle
 * records only the wish, in wanted_; Update compares it with seated() and calls Sit or Leave once
 * the round and the player's bets allow it. Sit creates and configures the channel and gives it to
 * the table, and Leave undoes that. The handle channel_ is both the link to the channel and the
 * mark of being seated.
 */
#include "app/LiveSeat.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "lang/Text.h"
#include "platform/GamesServicesClient.h"
#include "platform/LiveSocket.h"
#include "protocol/NetworkManager.h"
#include "protocol/WireNames.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "table/LiveRoundChannel.h"
#include "ui/Button.h"
#include "ui/Label.h"

LiveSeat::LiveSeat(KobalSystem& table, std::string serverUrl, std::string tableName, std::string caFile, bool wanted)
    : table_(engine::MakeHandle(table)),
      serverUrl_(std::move(serverUrl)),
      tableName_(std::move(tableName)),
      caFile_(std::move(caFile)),
      wanted_(wanted) {}

void LiveSeat::Start() {
    KobalSystem* table = table_.get();
    if (table == nullptr) return;
    // The callback keeps a handle and not this, so a click after the seat is gone does nothing.
    engine::Handle<LiveSeat> self = engine::MakeHandle(this);
    table->onClickLive = [self] {
        if (LiveSeat* seat = self.get()) seat->Toggle();
    };
    if (ui::Button* button = table->_btnLive.get()) button->gameObject().SetActive(true);
    ShowChoice(*table);
}

void LiveSeat::Toggle() {
    KobalSystem* table = table_.get();
    if (table == nullptr) return;
    wanted_ = !wanted_;
    // The wish has changed but Update holds the move back while a bet stands, so the player is
    // told why nothing happens yet.
    if (!wanted_ && seated() && table->session().TotalBet() > 0) {
        table->OnMessage(lang::Tr("LIVE TABLE"),
                         lang::Tr("Your chips are on this roll: back to your own table once it is paid."), 3.0f);
    }
    ShowChoice(*table);
}

void LiveSeat::Update() {
    KobalSystem* table = table_.get();
    if (table == nullptr || !table->tableOpen()) return;
    const table::Round& round = table->round();
    // Waiting for the betting phase keeps the channel from being swapped in the middle of a roll.
    if (wanted_ && !seated() && round.betting()) {
        Sit(*table);
    } else if (!wanted_ && seated() && table->session().TotalBet() == 0 &&
               (round.betting() || round.phase() == table::RoundPhase::NoMoreBets)) {
        // No chip of the player's is on the table's roll: nothing of theirs is left behind.
        Leave(*table);
    }
}

void LiveSeat::Sit(KobalSystem& table) {
    auto& channel = gameObject().AddComponent<table::LiveRoundChannel>();
    engine::Engine& game = engine();
    const KobalLocalDB& session = table.session();
    // These are functions so that the session's ID, the token and the secret are read when the
    // channel calls them, not now. The engine and the session are captured by reference and must
    // outlive the channel.
    channel.Configure([&game, caFile = caFile_] { return platform::MakeLiveSocket(game, caFile); },
                      [url = serverUrl_, name = tableName_, &session] {
                          return table::LiveRoundChannel::AddressOf(url, name, session.ID.value_or(""));
                      },
                      [] {
                          // The player's session, as the game's requests carry it (a page's socket
                          // can carry nothing else); before there is one, the device's proof.
                          std::vector<platform::HttpHeader> headers;
                          const NetworkManager* network = NetworkManager::Instance();
                          if (network != nullptr && !network->sessionToken().empty()) {
                              headers.push_back({wire::header::authorization,
                                                 std::string(wire::scheme::bearer) + " " + network->sessionToken()});
                          } else if (GamesServicesClient* games = GamesServicesClient::Active()) {
                              // An empty secret adds no header, so the list may come back empty.
                              if (std::string secret = games->DeviceSecret(); !secret.empty()) {
                                  headers.push_back({wire::header::authorization,
                                                     std::string(wire::scheme::device) + " " + secret});
                              }
                          }
                          return headers;
                      });
    table.UseChannel(&channel);
    channel.Join();
    // From here seated() is true, which stops Update from seating the player again on its next
    // call.
    channel_ = engine::MakeHandle(channel);
    engine::Log::Info("live table " + tableName_ + ": joining");
}

void LiveSeat::Leave(KobalSystem& table) {
    // The table lets go of the channel before it is destroyed, so it is not left holding a dead
    // one.
    table.UseChannel(nullptr);
    if (table::LiveRoundChannel* channel = channel_.get()) engine().Destroy(*channel);
    // Cleared at once, so seated() is false from now on.
    channel_ = {};
    engine::Log::Info("live table " + tableName_ + ": left for the player's own table");
}

void LiveSeat::ShowChoice(KobalSystem& table) {
    const int now = wanted_ ? 1 : 0;
    ui::Button* button = table._btnLive.get();
    // shown_ starts at -1, so the first call writes the caption. A missing button returns before
    // shown_ changes, and a later call can still write it.
    if (button == nullptr || now == shown_) return;
    shown_ = now;
    engine::GameObject* caption = button->gameObject().Find("Caption");
    if (ui::Label* label = caption != nullptr ? caption->GetComponent<ui::Label>() : nullptr) {
        // The caption names where the next click leads, not where the player sits.
        label->SetText("[b]" + (wanted_ ? lang::Tr("MY TABLE") : lang::Tr("LIVE")));
    }
}
