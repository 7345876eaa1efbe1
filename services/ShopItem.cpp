/*
 * Drives the caption and the tappable state of the rewarded-video entry. UpdateItem picks the
 * display: with views left it shows their count, with none it starts a countdown coroutine that
 * rewrites the caption until the time is up and then allows taps again. BuyButtonClick checks
 * views and time afresh to choose between a video and a request for new counts.
 */
#include "services/ShopItem.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/GameObject.h"
#include "services/ShopManager.h"
#include "ui/Label.h"
#include "ui/TapArea.h"

namespace {

double TotalSeconds(engine::TimeSpan span) {
    return std::chrono::duration<double>(span).count();
}

// Whole days are dropped: 25 hours read 01:00:00.
std::string CountdownText(engine::TimeSpan remain) {
    using std::chrono::duration_cast;
    // Each unit is the whole remainder cut to its own range: 3725 seconds give 1, 62 % 60 = 2 and
    // 3725 % 60 = 5, so 01:02:05.
    auto hours = duration_cast<std::chrono::hours>(remain).count() % 24;
    auto minutes = duration_cast<std::chrono::minutes>(remain).count() % 60;
    auto seconds = duration_cast<std::chrono::seconds>(remain).count() % 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return text;
}

void SetText(const engine::Handle<ui::Label>& label, lang::Text text) {
    if (ui::Label* target = label.get()) target->SetText(std::move(text));
}

void SetTappable(const engine::Handle<ui::TapArea>& area, bool tappable) {
    if (ui::TapArea* target = area.get()) target->SetIsEnabled(tappable);
}

}  // namespace

engine::TimeSpan ShopItem::RemainTime() const {
    return videoViews ? videoViews->ADremainTime() : engine::TimeSpan::zero();
}

void ShopItem::UpdateItem() {
    if (state != ShopManager::ADView || !videoViews) return;
    const std::int64_t views = videoViews->ADViewCount();
    SetTappable(col, views > 0);
    if (views > 0) {
        // A countdown left from before the renewal would write over the views.
        StopCoroutine(kCountdownRoutine);
        SetText(labelPrice, lang::Tr("VIEW({views}/{most})")
                                .With("views", std::to_string(views))
                                .With("most", std::to_string(videoViews->ADViewMax())));
        return;
    }
    // While the shop is hidden no countdown starts; it takes another UpdateItem call once the shop
    // is shown.
    if (!videoViews->ShopShown() || !gameObject().activeInHierarchy()) return;
    // Ends the previous countdown first, so that repeated updates never leave two writing the same
    // label.
    StopCoroutine(kCountdownRoutine);
    StartCoroutine(CorShowADTime(), kCountdownRoutine);
}

engine::Routine ShopItem::CorShowADTime() {
    for (;;) {
        // Asked anew on each pass instead of counted down, so late wake-ups do not add up to an
        // error.
        engine::TimeSpan remain = RemainTime();
        if (TotalSeconds(remain) <= 0) {
            SetText(labelPrice, lang::Tr("REFRESH"));
            SetTappable(col, true);
            co_return;
        }
        SetText(labelPrice, CountdownText(remain));
        co_await engine::WaitForSecondsRealtime{1};
    }
}

void ShopItem::BuyButtonClick() {
    if (state != ShopManager::ADView || !videoViews) return;
    if (videoViews->ADViewCount() > 0) {
        videoViews->OnClickAD();
        return;
    }
    // Exactly at the renewal time the server may not have renewed yet.
    if (TotalSeconds(RemainTime()) < 0) videoViews->OnClickShop();
}
