// The table scene with a local rewarded-video service and a game server played by the test:
// payment requests are kept, and answered with the counts and dates a test gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalRewardedVideos.h"
#include "protocol/NetworkManager.h"
#include "services/ShopItem.h"
#include "services/ShopManager.h"
#include "support/FakeHttpSender.h"
#include "support/TestTable.h"
#include "ui/Canvas.h"

namespace testing_support {

inline constexpr const char* kServerNow = "2026-12-22 12:00:00";

class ShopTable {
public:
    explicit ShopTable(LocalRewardedVideos::Options options = {0, 5})
        : table(kBalance, [this, options](TestEngine& t) {
              videos = std::make_unique<LocalRewardedVideos>(t.engine, options);
              RewardedVideoService::Install(videos.get());
          }) {
        NetworkManager* network = NetworkManager::Instance();
        network->local_url = "http://127.0.0.1:9/sicbo";
        network->SetHttpSender(&sender);
        table.session->ID = "p1";
        table.t.Frames(1);  // the service is ready
    }
    // The service goes before the engine its timers run on.
    ~ShopTable() { videos.reset(); }
    ShopTable(const ShopTable&) = delete;
    ShopTable& operator=(const ShopTable&) = delete;

    static constexpr std::int64_t kBalance = 1'000'000;

    // The kinds of the payment requests sent so far, in order.
    [[nodiscard]] std::vector<std::string> PaymentKinds() const {
        std::vector<std::string> kinds;
        for (const platform::HttpRequest* request : sender.Sent(R"("cmd":"payment")")) {
            const std::string& body = request->body();
            std::size_t start = body.find(R"("type":")") + 8;
            kinds.push_back(body.substr(start, body.find('"', start) - start));
        }
        return kinds;
    }

    // Answers the latest payment request as booked, with views left of max, the renewal time
    // and the server's clock as the server writes dates.
    void AnswerPayment(std::int64_t views, std::int64_t max, const std::string& renewal,
                       std::int64_t balance = kBalance, const std::string& now = kServerNow) {
        std::vector<platform::HttpRequest*> payments = sender.Sent(R"("cmd":"payment")");
        FakeHttpSender::Answer(
            *payments.back(),
            R"({"cmd":"payment","data":{"state":"success","money":0,"total_money":)" +
                std::to_string(balance) + R"(,"ad_view_max":)" + std::to_string(max) +
                R"(,"ad_view_count":)" + std::to_string(views) +
                R"(,"record_view_count":3,"ad_view_renewal_time":")" + renewal +
                R"(","svr_date":")" + now + R"("}})");
    }

    // Taps the shop button and answers the "ad_info" request; the shop opens.
    void OpenShop(std::int64_t views, std::int64_t max, const std::string& renewal) {
        table.Tap(*table.Object("Table/BtnShop").GetComponent<ui::Button>());
        AnswerPayment(views, max, renewal);
    }

    [[nodiscard]] ShopManager& Shop() const { return *table.system->shop; }
    [[nodiscard]] ShopItem& Entry() const { return *Shop().shopItems.at(0); }
    [[nodiscard]] std::string Caption() const { return Entry().labelPrice->text(); }
    // Whether a tap on the entry reaches it.
    [[nodiscard]] bool Tappable() {
        return ui::Canvas::TapTarget(table.t.engine, ui::Canvas::CenterOf(*Entry().col)) == Entry().col.get();
    }
    ui::TapArea* TapEntry() { return table.Tap(*Entry().col); }
    [[nodiscard]] std::size_t Countdowns() const { return table.t.engine.RunningRoutines(Entry()); }

    std::unique_ptr<LocalRewardedVideos> videos;
    FakeHttpSender sender;
    TestTable table;
};

}  // namespace testing_support
