// The table controller: drives start-up and sign-in, betting, rounds, the message strip,
// record views, payments and the server clock. One object of the table scene.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "services/MonoSingleton.h"

namespace ui {
class Label;
class Button;
class SoundPlayer;
class InputBlocker;
}  // namespace ui

class Loading;
class ShopManager;
class Dice;
class DiceSlotItemList;
class ScoreBoard;
class ChipSelecter;
class Option;
class Popup;

class KobalSystem : public MonoSingleton<KobalSystem> {
public:
    // Scene references, set when the scene is built.
    engine::Handle<Loading> _loading;
    engine::Handle<ShopManager> shop;
    engine::Handle<ui::Label> _dataShowCount;  // record views left, "(n/10)"
    engine::Handle<ui::Button> _btnRebet;
    engine::Handle<ui::Button> _btnClearBets;
    engine::Handle<ui::Label> _totalBalance;
    engine::Handle<ui::Label> _totalBet;
    engine::Handle<ui::Label> _lastWin;
    engine::Handle<engine::GameObject> _totalBetObject;  // shown while betting
    engine::Handle<engine::GameObject> _lastWinObject;   // shown after a round and a clear
    engine::Handle<Dice> _resultDice;
    engine::Handle<DiceSlotItemList> _ListDiceSlotItem;
    engine::Handle<ScoreBoard> _scoreBoard;
    engine::Handle<ChipSelecter> _chipSelecter;
    engine::Handle<ui::SoundPlayer> _chipSound;
    engine::Handle<ui::Label> _message;  // the strip's title; its object is the strip
    engine::Handle<ui::Label> _messageText;
    engine::Handle<ui::InputBlocker> _colliderTop;
    engine::Handle<Option> _option;
    engine::Handle<Popup> _popup;
    engine::DateTime srvDate = engine::kDateTimeMin;
    engine::Handle<engine::AudioSource> audioSourceBGM;

    // Chips per bet type in the current bet (between rounds, in the last one).
    std::map<std::int64_t, std::int64_t> _betHistory;
    std::vector<std::int64_t> _betList;  // the 52 amounts of the roll request
    bool _isNewBet = false;
};
