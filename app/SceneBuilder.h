// What every part of the table scene is built with: the layers, the palette and a builder
// of objects and widgets in the 1280x720 design space.
#pragma once

#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "lang/Text.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/SoundPlayer.h"
#include "ui/Sprite.h"

namespace app_scene {

using engine::GameObject;
using ui::Rect;

// Layers from the bottom: each covers the ones before it and takes taps first.
inline constexpr int kFeltDepth = 0;
inline constexpr int kTableDepth = 10;  // spots, chips, buttons and displays: 10 to 19
inline constexpr int kBlockerDepth = 100;
inline constexpr int kLoadingDepth = 200;
inline constexpr int kShopDepth = 250;
inline constexpr int kOptionDepth = 300;
inline constexpr int kPopupDepth = 400;
inline constexpr int kMessageDepth = 500;  // over the loading panel: "Update required" shows there
inline constexpr int kLeftDepth = 550;     // the table left covers it all, a video but
inline constexpr int kVideoDepth = 600;     // a video covers everything while it plays

inline constexpr ui::Color kFelt{0.04f, 0.33f, 0.19f, 1};
inline constexpr ui::Color kDarkFelt{0.02f, 0.2f, 0.12f, 1};
inline constexpr ui::Color kGold{0.96f, 0.8f, 0.33f, 1};
inline constexpr ui::Color kLine{0.93f, 0.86f, 0.6f, 1};
inline constexpr ui::Color kDim{0, 0, 0, 0.6f};
inline constexpr ui::Color kWarning{1, 0.42f, 0.36f, 1};  // what does not match

class SceneBuilder {
public:
    explicit SceneBuilder(engine::Engine& engine) : engine_(engine) {}

    GameObject& Object(std::string name, GameObject* parent = nullptr) {
        return engine_.CreateObject(std::move(name), parent);
    }

    // Texts are lang::Text: a player's text goes through lang::Tr, and data (a std::string)
    // shows as it is; a bare literal does not compile.
    ui::Label& Label(GameObject& parent, std::string name, Rect rect, lang::Text text,
                     float fontSize, int depth, ui::Color color = ui::colors::White,
                     ui::Align align = ui::Align::Center, ui::Font font = ui::Font::Regular) {
        return LabelOn(Object(std::move(name), &parent), rect, std::move(text), fontSize, depth,
                       color, align, font);
    }

    static ui::Label& LabelOn(GameObject& object, Rect rect, lang::Text text, float fontSize,
                              int depth, ui::Color color = ui::colors::White,
                              ui::Align align = ui::Align::Center,
                              ui::Font font = ui::Font::Regular) {
        auto& label = object.AddComponent<ui::Label>();
        label.rect = rect;
        label.SetText(std::move(text));
        label.fontSize = fontSize;
        label.depth = depth;
        label.color = color;
        label.align = align;
        label.font = font;
        return label;
    }

    static ui::Sprite& SpriteOn(GameObject& object, Rect rect, std::string art, ui::Color color,
                                int depth) {
        auto& sprite = object.AddComponent<ui::Sprite>();
        sprite.rect = rect;
        sprite.art = std::move(art);
        sprite.color = color;
        sprite.depth = depth;
        return sprite;
    }

    ui::Sprite& Sprite(GameObject& parent, std::string name, Rect rect, std::string art,
                       ui::Color color, int depth) {
        return SpriteOn(Object(std::move(name), &parent), rect, std::move(art), color, depth);
    }

    static ui::InputBlocker& BlockerOn(GameObject& object, ui::Color color, int depth) {
        auto& blocker = object.AddComponent<ui::InputBlocker>();
        blocker.rect = {0, 0, ui::kDesignWidth, ui::kDesignHeight};
        blocker.color = color;
        blocker.depth = depth;
        return blocker;
    }

    // A modal panel over the layers below: a dimming blocker that takes every tap, the
    // panel's component, its window and title. The caller hides it once it is filled.
    template <class T>
    T& Panel(std::string name, int depth, Rect window, lang::Text title) {
        GameObject& panel = Object(std::move(name));
        BlockerOn(panel, kDim, depth);
        T& component = panel.AddComponent<T>();
        Sprite(panel, "Window", window, "panel", kDarkFelt, depth + 1);
        Label(panel, "Title", {window.x, window.y + 20, window.width, 50}, "[b]" + std::move(title), 36,
              depth + 2, kGold);
        return component;
    }

    // A button with its caption and a click sound.
    ui::Button& Button(GameObject& parent, std::string name, Rect rect, std::string art,
                       lang::Text caption, float fontSize, int depth) {
        GameObject& object = Object(std::move(name), &parent);
        auto& button = object.AddComponent<ui::Button>();
        button.rect = rect;
        button.art = std::move(art);
        button.depth = depth;
        auto& click = object.AddComponent<ui::SoundPlayer>();
        click.clip = "click";
        click.trigger = ui::SoundTrigger::OnTap;
        if (!caption.empty()) Label(object, "Caption", rect, "[b]" + std::move(caption), fontSize, depth + 1);
        return button;
    }

private:
    engine::Engine& engine_;
};

}  // namespace app_scene
