/*
 * Keeps the shop panel's rewarded-video entry and the line of terms under it up to date. Update
 * rebuilds the terms from the last known reward and the time left that the entry's videoViews
 * reports. An empty list, an empty handle or an entry without videoViews is passed over, so the
 * scene may set these late.
 */
#include "services/ShopManager.h"

#include "engine/GameObject.h"
#include "services/ShopItem.h"

#include <chrono>

#include "platform/Culture.h"
#include "ui/Label.h"

void ShopManager::Init() {
    if (shopItems.empty()) return;
    if (ShopItem* first = shopItems.front().get()) {
        first->state = ADView;
        first->UpdateItem();
    }
}

void ShopManager::UpdateItems() {
    for (const engine::Handle<ShopItem>& item : shopItems) {
        if (ShopItem* entry = item.get()) entry->UpdateItem();
    }
}

void ShopManager::BackButtonClick() {
    gameObject().SetActive(false);
}

std::string ShopManager::TermsText(std::int64_t reward, engine::TimeSpan remain) {
    std::string text = reward > 0 ? "Each video watched to the end pays " + platform::MoneyText(reward) + "."
                                  : std::string("A video watched to the end pays chips.");
    using std::chrono::duration_cast;
    // The cast drops the seconds: 5 h 12 min 40 s gives 312 minutes, shown as 312 / 60 = 5 h and
    // 312 % 60 = 12 min.
    const auto minutes = duration_cast<std::chrono::minutes>(remain).count();
    // Tested on the span itself, as 30 seconds left also comes out as 0 minutes.
    if (remain <= engine::TimeSpan::zero()) {
        text += "\nThe views are renewed now.";
    } else if (minutes < 1) {
        text += "\nViews renew in under a minute.";
    } else {
        const auto hours = minutes / 60;
        text += "\nViews renew in ";
        if (hours > 0) text += std::to_string(hours) + " h ";
        text += std::to_string(minutes % 60) + " min.";
    }
    return text;
}

void ShopManager::Update() {
    ui::Label* terms = labelTerms.get();
    ShopItem* entry = shopItems.empty() ? nullptr : shopItems.front().get();
    if (terms == nullptr || entry == nullptr || !entry->videoViews) return;
    std::string text = TermsText(adReward, entry->videoViews->ADremainTime());
    // The text is built on each call, but the label is set only when the wording changed.
    if (terms->text() != text) terms->SetText(std::move(text));
}
