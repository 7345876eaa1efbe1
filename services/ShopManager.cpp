/*
 * Passes refreshes on to the shop's entries and keeps the terms line current. Update rebuilds the
 * text from adReward and the first entry's remaining time, so a changed reward or renewal time
 * shows without a further call.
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

lang::Text ShopManager::Terms(std::int64_t reward, engine::TimeSpan remain) {
    lang::Text text = reward > 0 ? lang::Tr("Each video watched to the end pays {amount}.").With("amount", lang::Money(reward))
                                 : lang::Tr("A video watched to the end pays chips.");
    using std::chrono::duration_cast;
    const auto minutes = duration_cast<std::chrono::minutes>(remain).count();
    // Tested on the full span, before the minutes: the cast cuts toward zero, so 30 seconds past
    // the renewal also gives 0 minutes and would read as "under a minute".
    if (remain <= engine::TimeSpan::zero()) return text + "\n" + lang::Tr("The views are renewed now.");
    if (minutes < 1) return text + "\n" + lang::Tr("Views renew in under a minute.");
    const auto hours = minutes / 60;
    // 312 minutes give 5 hours and 12 left over; below 60 the remainder is the whole count.
    const std::string left = std::to_string(minutes % 60);
    return text + "\n" +
           (hours > 0 ? lang::Tr("Views renew in {hours} h {minutes} min.").With("hours", std::to_string(hours))
                      : lang::Tr("Views renew in {minutes} min."))
               .With("minutes", left);
}

std::string ShopManager::TermsText(std::int64_t reward, engine::TimeSpan remain) {
    return Terms(reward, remain).str();
}

void ShopManager::Update() {
    ui::Label* terms = labelTerms.get();
    ShopItem* entry = shopItems.empty() ? nullptr : shopItems.front().get();
    if (terms == nullptr || entry == nullptr || !entry->videoViews) return;
    lang::Text text = Terms(adReward, entry->videoViews->ADremainTime());
    // The text is set only when its wording changes, about once a minute, not on every update.
    if (terms->text() != text.str()) terms->SetText(std::move(text));
}
