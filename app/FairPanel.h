// The checkable rolls over the table: the server's commitment to the seed in play, the
// player's client seed, the rounds kept with that seed and the verdict of the last reveal,
// and NEW SEED, which reveals the seed and checks every round. The FAIR button and the F key
// open it; it follows the status while it is open. CHANGE lets the player type a client seed
// of their own (USE or Enter sends it with a reveal); COPY puts the revealed seed on the
// clipboard.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lang/Text.h"
#include "table/FairPlay.h"
#include "table/RoundChannel.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
namespace app_scene {
class SceneBuilder;
}
class KobalSystem;

class FairPanel : public engine::Component {
public:
    static constexpr const char* kNoCommitment = lang::Mark("The server has not committed to a seed yet.");
    static constexpr const char* kVerdictCaption = lang::Mark("THE LAST SEED REVEALED");
    static constexpr const char* kMismatch = lang::Mark("Something the server sent does not match its commitment.");
    static constexpr const char* kHint =
        lang::Mark("NEW SEED reveals this seed, checks it against the commitment\nand works out every round again.");
    static constexpr const char* kRevealedCaption = lang::Mark("THE SEED REVEALED, FOR sicbo --verify: ");
    static constexpr const char* kCopied = lang::Mark("The revealed seed is on the clipboard.");
    static constexpr const char* kNothingToCopy = lang::Mark("No seed is revealed yet: NEW SEED reveals the seed in play.");
    static constexpr const char* kNoClipboard = lang::Mark("The clipboard cannot be reached here.");
    static constexpr const char* kSeedUsed = lang::Mark("Your client seed plays from the next seed on.");
    static constexpr const char* kCommitmentCaption = lang::Mark("THE SERVER'S COMMITMENT: SHA-256 OF ITS SEED");
    static constexpr const char* kClientSeedCaption = lang::Mark("YOUR CLIENT SEED");
    static constexpr const char* kRoundsCaption = lang::Mark("ROUNDS PLAYED WITH THIS SEED");
    // At a live table the panel shows its seed chain and the rolls checked against it.
    static constexpr const char* kLiveCommitmentCaption =
        lang::Mark("THE TABLE'S COMMITMENT: THE HEAD OF ITS SEED CHAIN");
    static constexpr const char* kLiveTableCaption = lang::Mark("THE TABLE, EVERY ROLL'S CLIENT SEED");
    static constexpr const char* kLiveRoundsCaption = lang::Mark("ROLLS CHECKED AT THIS TABLE");
    static constexpr const char* kLiveVerdictCaption = lang::Mark("THE LAST ROLL");
    static constexpr const char* kLiveNoHead = lang::Mark("The table has not named its seed chain yet.");
    static constexpr const char* kLiveVerified = lang::Mark("Round {number}: its seed follows from the chain's head and gives its dice.");
    static constexpr const char* kLiveHint =
        lang::Mark("Each roll's seed is revealed with its result and checked at once.");
    static constexpr const char* kLiveSeedCaption =
        lang::Mark("THE LAST ROLL'S SEED, FOR sicbo --verify SEED {id} {place} HEAD:");
    static constexpr std::size_t kMaxTyped = 100;  // past the rule's 64, so a long seed is refused with why

    engine::Handle<ui::Label> _commitmentCaption;
    engine::Handle<ui::Label> _clientSeedCaption;
    engine::Handle<ui::Label> _roundsCaption;
    engine::Handle<ui::Label> _commitment;  // in two lines: 64 hex characters
    engine::Handle<ui::Label> _clientSeed;
    engine::Handle<ui::Label> _rounds;
    engine::Handle<ui::Label> _verdictCaption;  // over a reveal's verdict, which is of the seed before
    engine::Handle<ui::Label> _verdict;
    engine::Handle<ui::Button> _btnNewSeed;
    engine::Handle<ui::Label> _hint;  // what NEW SEED does, or the seed the last reveal gave
    engine::Handle<ui::Label> _note;  // what COPY or a typed seed came to
    engine::Handle<ui::Button> _btnCopy;
    engine::Handle<ui::Button> _btnEditSeed;
    engine::Handle<ui::Button> _btnUseSeed;

    // What the panel shows and what NEW SEED does: the table's fair play, set when the scene
    // is built; a test may show a status of its own.
    std::function<const table::FairStatus&()> status;
    // At a live table, its rolls as checked; none at the player's own table.
    std::function<const table::SharedRolls*()> live;
    std::function<void()> newSeed;
    // Takes the player's client seed; why not, when it is refused.
    std::function<std::optional<std::string>(const std::string&)> useSeed;

    void Open();
    void OnClickBack();
    void OnClickNewSeed();
    void OnClickCopy();
    // Typing a seed: the field takes text until USE, Enter or the panel closes.
    void OnClickEditSeed();
    void OnClickUseSeed();
    [[nodiscard]] bool editing() const { return editing_; }
    [[nodiscard]] const std::string& draft() const { return draft_; }

    // The commitment split in the middle, so that it reads at the panel's size.
    [[nodiscard]] static std::string TwoLines(const std::string& text);

    // While what is shown lags behind the status, the window draws another frame.
    [[nodiscard]] bool animating() const override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Show(const table::FairStatus& now);
    void ShowLive(const table::SharedRolls& now);
    // What the status or the live table's rolls say now.
    void Refresh();
    // The captions of the player's own seed, or of a live table's chain.
    void ShowCaptions(bool atLive);
    [[nodiscard]] const table::SharedRolls* Live() const { return live ? live() : nullptr; }
    void ShowDraft();
    void StopEditing();
    void Note(const lang::Text& text, bool warning);

    bool editing_ = false;
    std::string draft_;
    table::FairStatus shown_;
    table::SharedRolls liveShown_;
    bool filled_ = false;
    bool showingLive_ = false;
};

// The panel (hidden) and the table's button that opens it.
FairPanel& BuildFairPanel(app_scene::SceneBuilder& scene, engine::GameObject& table, KobalSystem& system,
                          ui::Button*& open);
