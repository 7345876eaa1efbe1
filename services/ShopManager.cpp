#include "services/ShopManager.h"

#include "engine/GameObject.h"
#include "services/ShopItem.h"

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
