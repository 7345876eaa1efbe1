/*
 * Builds the shop panel and the video overlay as trees of objects and ties them together with
 * handles and click calls. BuildShop adds the button on the table, fills the panel, hides it and
 * then gives its handle to the controller. BuildVideoOverlay returns its component to the caller
 * instead. Within each tree depths count up from the layer's constant, so that texts lie over
 * their pictures and buttons over the blocker that takes the other taps.
 */
#include "app/ShopPanel.h"

#include "app/VideoOverlay.h"
#include "services/ShopItem.h"
#include "services/ShopManager.h"
#include "table/KobalSystem.h"
#include "ui/TapArea.h"

using namespace app_scene;
using engine::MakeHandle;

namespace {

ShopItem& BuildVideoEntry(SceneBuilder& scene, GameObject& panel) {
    constexpr int d = kShopDepth + 2;
    constexpr Rect kCard{440, 220, 400, 230};
    GameObject& entry = scene.Object("ItemADView", &panel);
    SceneBuilder::SpriteOn(entry, kCard, "shop_item", {1, 1, 1, 0.08f}, d);
    auto& area = entry.AddComponent<ui::TapArea>();
    // The whole card takes the tap. The price below looks like a button but is only a sprite, so a
    // tap on it buys through this area.
    area.rect = kCard;
    area.depth = d;
    auto& click = entry.AddComponent<ui::SoundPlayer>();
    click.clip = "click";
    click.trigger = ui::SoundTrigger::OnTap;
    auto& item = entry.AddComponent<ShopItem>();
    area.onClick.push_back(ui::Call(MakeHandle(item), &ShopItem::BuyButtonClick));
    item.col = MakeHandle(area);

    scene.Label(entry, "Name", {440, 236, 400, 40}, "[b]" + lang::Tr("FREE CHIPS"), 30, d + 1, kGold);
    scene.Label(entry, "Detail", {440, 282, 400, 30}, lang::Tr("Watch a video to the end"), 20, d + 1);
    scene.Sprite(entry, "PriceBG", {520, 340, 240, 80}, "button", ui::colors::White, d + 1);
    // Starts empty; the item keeps the handle through which the price text can be set.
    item.labelPrice =
        MakeHandle(scene.Label(entry, "Price", {520, 340, 240, 80}, {}, 30, d + 2));
    return item;
}

}  // namespace

void BuildShop(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    constexpr int d = kShopDepth;
    auto controller = MakeHandle(system);
    // Belongs to the table and not to the panel, so it stays when the panel is hidden. While the
    // shop is open, the panel's blocker at depth 250 covers this button at 11.
    ui::Button& open =
        scene.Button(table, "BtnShop", {1050, 8, 110, 40}, "button", lang::Tr("SHOP"), 18, kTableDepth + 1);
    open.onClick.push_back(ui::Call(controller, &KobalSystem::OnClickShop));

    auto& shop = scene.Panel<ShopManager>("Shop", d, {390, 120, 500, 480}, lang::Tr("SHOP"));
    GameObject& panel = shop.gameObject();
    auto handle = MakeHandle(shop);
    // Puts the entry in the list that BindServices walks, so the shop has to be built before the
    // services are bound.
    shop.shopItems.push_back(MakeHandle(BuildVideoEntry(scene, panel)));
    shop.labelTerms = MakeHandle(scene.Label(panel, "Terms", {400, 454, 480, 42}, {}, 15, d + 2, kLine));
    ui::Button& back =
        scene.Button(panel, "BtnBack", {540, 500, 200, 64}, "button", lang::Tr("BACK"), 26, d + 2);
    back.onClick.push_back(ui::Call(handle, &ShopManager::BackButtonClick));
    // Hidden only after everything is in place; SessionVideoViews::ShopShown reads this same
    // active state.
    panel.SetActive(false);
    system.shop = handle;
}

VideoOverlay& BuildVideoOverlay(SceneBuilder& scene) {
    constexpr int d = kVideoDepth;
    GameObject& object = scene.Object("VideoOverlay");
    auto& overlay = object.AddComponent<VideoOverlay>();
    // The component sits on the outer object and the visible parts on this child. Hiding the child
    // leaves the overlay's own object active, ready to show the screen again.
    GameObject& screen = scene.Object("Screen", &object);
    // Opaque black over the whole design space, in place of the dimming of a panel. It takes the
    // taps for all below depth 600, while the close button at 602 stays within reach.
    SceneBuilder::BlockerOn(screen, ui::colors::Black, d);
    scene.Sprite(screen, "Picture", {240, 110, 800, 450}, "video", kDarkFelt, d + 1);
    scene.Label(screen, "Title", {240, 200, 800, 60}, "[b]" + lang::Tr("REWARDED VIDEO"), 44, d + 2, kGold);
    scene.Label(screen, "Text", {240, 270, 800, 40}, lang::Tr("Watch to the end for your reward"), 24,
                d + 2);
    overlay._countdown =
        MakeHandle(scene.Label(screen, "Countdown", {240, 340, 800, 120}, {}, 96, d + 2));
    ui::Button& close =
        scene.Button(screen, "BtnClose", {1130, 20, 130, 56}, "button", lang::Tr("CLOSE"), 24, d + 2);
    close.onClick.push_back(ui::Call(MakeHandle(overlay), &VideoOverlay::OnClickClose));
    screen.SetActive(false);
    overlay._screen = MakeHandle(screen);
    return overlay;
}
