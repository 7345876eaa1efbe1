#include "app/TableScene.h"

#include "board/DiceSlotItemList.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "table/KobalSystem.h"

void BuildTableScene(engine::Engine& engine) {
    engine::GameObject& controller = engine.CreateObject("KobalSystem");
    KobalSystem& table = controller.AddComponent<KobalSystem>();

    engine::GameObject& music = engine.CreateObject("BGM", &controller);
    auto& bgm = music.AddComponent<engine::AudioSource>();
    bgm.clip = "bgm";
    bgm.loop = true;
    table.audioSourceBGM = engine::MakeHandle(bgm);

    engine::GameObject& board = engine.CreateObject("DiceSlotItemList");
    table._ListDiceSlotItem = engine::MakeHandle(board.AddComponent<DiceSlotItemList>());
}

void RegisterTableScene(engine::Engine& engine) { engine.RegisterScene(kTableScene, BuildTableScene); }
