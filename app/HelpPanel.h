// The rules and the pay table over the table: each bet, when it wins, what it pays under
// the pay table the server sent at start-up, and what it returns over the 216 equally
// likely rolls of three dice; then the keys. HELP and the H key open it; CLOSE, H and the
// back key close it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lang/Text.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
namespace app_scene {
class SceneBuilder;
}

class DiceSlotItemList;
class KobalSystem;

class HelpPanel : public engine::Component {
public:
    // One line of the pay table: bets that win alike, each bet type of them.
    struct Bet {
        std::string_view name;  // in English, marked for the catalogs
        std::string_view wins;
        std::vector<int> types;
        bool perDie = false;  // paid once for each die that shows the face
    };
    [[nodiscard]] static const std::vector<Bet>& Bets();
    // What a line pays ("8:1", "1:1 a die") and returns ("62.50%"), under the multipliers,
    // entry i for bet type i; a span of values where the line's types differ.
    [[nodiscard]] static std::string PaysText(const Bet& bet,
                                              std::span<const std::int64_t> multipliers);
    [[nodiscard]] static std::string ReturnText(const Bet& bet, std::span<const double> returns);
    // The same, as texts that follow a change of language.
    [[nodiscard]] static lang::Text Pays(const Bet& bet, std::span<const std::int64_t> multipliers);
    [[nodiscard]] static lang::Text Returns(const Bet& bet, std::span<const double> returns);

    struct Line {
        engine::Handle<ui::Label> pays;
        engine::Handle<ui::Label> returns;
    };
    std::vector<Line> _lines;  // in the order of Bets()
    engine::Handle<ui::Button> _btnClose;
    engine::Handle<DiceSlotItemList> _board;  // whose pay table the rules show
    engine::Handle<KobalSystem> _table;       // whose limits show under the pay table
    engine::Handle<ui::Label> _limits;

    // Fills the pays and returns from the board's multipliers and shows the panel.
    void Open();
    void OnClickBack();
};

// The panel (hidden) and the table's button that opens it.
HelpPanel& BuildHelpPanel(app_scene::SceneBuilder& scene, engine::GameObject& table,
                          ui::Button*& open);
