/*
 * Draws the state of the checkable rolls in a window and passes the player's clicks on through
 * callbacks that BuildFairPanel binds to the table. Update calls Refresh, which picks ShowLive
 * when live returns rolls and Show otherwise. Both compare the new state with the copy they last
 * drew and return early if nothing changed, so code that needs a redraw for another reason clears
 * filled_ first. While a seed is typed, editing_ and the engine's text entry are on together, and
 * StopEditing is the one place that turns them off.
 */
#include "app/FairPanel.h"

#include "app/SceneBuilder.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Clipboard.h"
#include "ui/Label.h"

namespace {

using namespace app_scene;
using engine::MakeHandle;

constexpr int kFairDepth = kOptionDepth + 45;  // over the table and the shop, under the popup
constexpr Rect kWindow{290, 90, 700, 540};
// Text keeps a margin of 40 on either side: it runs from 330 to 950 in a window from 290 to 990.
constexpr float kLeft = kWindow.x + 40;
constexpr float kWidth = kWindow.width - 80;

// Sets the text only where it differs, and does nothing if the label is gone. Source and rendered
// string are compared separately, because an equal source may now render to another string than
// the one on show. The colour is assigned either way.
void SetText(const engine::Handle<ui::Label>& label, lang::Text text, ui::Color color) {
    if (ui::Label* target = label.get()) {
        if (!(target->source() == text) || target->text() != text.str()) target->SetText(std::move(text));
        target->color = color;
    }
}

}  // namespace

// A text of 64 becomes 32, a newline and 32. With an odd length the first line gets the extra one:
// 33 splits into 17 and 16. Up to 32 stays on one line. Lengths are in bytes, which for hex are
// characters.
std::string FairPanel::TwoLines(const std::string& text) {
    if (text.size() <= 32) return text;
    const std::size_t half = (text.size() + 1) / 2;
    return text.substr(0, half) + '\n' + text.substr(half);
}

void FairPanel::Open() {
    // Makes Refresh write the labels again even if the state equals the one last drawn. This
    // happens before SetActive, so the panel appears with current text and without an old note.
    filled_ = false;
    Note("", false);
    Refresh();
    gameObject().SetActive(true);
}

void FairPanel::Refresh() {
    // A live table's rolls take precedence over the player's own status. With no rolls and no
    // status callback, the panel keeps what it shows.
    if (const table::SharedRolls* rolls = Live()) {
        ShowLive(*rolls);
    } else if (status) {
        Show(status());
    }
}

void FairPanel::Note(const lang::Text& text, bool warning) {
    SetText(_note, text, warning ? kWarning : kLine);
}

void FairPanel::OnClickCopy() {
    const table::SharedRolls* rolls = Live();
    // Same precedence as Refresh, so COPY takes the seed of the state on show. An empty result is
    // answered before the clipboard is tried, which leaves the clipboard's contents alone.
    const std::string seed = rolls != nullptr ? rolls->lastSeed : status ? status().revealedSeed : "";
    if (seed.empty()) {
        Note(lang::Tr(kNothingToCopy), false);
    } else if (ui::Clipboard* clipboard = ui::Clipboard::installed(); clipboard != nullptr && clipboard->SetText(seed)) {
        engine::Log::Info("checkable rolls: the revealed seed is on the clipboard");
        Note(lang::Tr(kCopied), false);
    } else {
        Note(lang::Tr(kNoClipboard), true);
    }
}

void FairPanel::OnClickEditSeed() {
    editing_ = true;
    draft_.clear();
    engine().input().SetTextEntry(true);
    Note("", false);
    // The status itself has not changed, so without this Show would return early and leave the old
    // seed and the CHANGE button up.
    filled_ = false;
    Refresh();
}

void FairPanel::OnClickUseSeed() {
    // Update also calls this for Return. Once a seed is taken editing_ is false, so a further call
    // in the same frame sends nothing.
    if (!editing_) return;
    // A value means refused, whatever its text, and the field stays open with the draft kept for
    // correcting. No value means taken. Without a callback the seed counts as refused.
    std::optional<std::string> refused = useSeed ? useSeed(draft_) : std::optional<std::string>("");
    if (refused) {
        Note(lang::Tr(*refused), true);  // one of the rule's marked sentences
        return;
    }
    StopEditing();
    Note(lang::Tr(kSeedUsed), false);
}

void FairPanel::StopEditing() {
    // Lets OnDisable and ShowLive call this whether or not a seed is being typed. It also ends the
    // recursion: editing_ is cleared before Refresh, which can lead back here through ShowLive.
    if (!editing_) return;
    editing_ = false;
    engine().input().SetTextEntry(false);
    filled_ = false;
    Refresh();
}

void FairPanel::OnDisable() {
    // A hidden panel must not keep the engine's text entry switched on.
    StopEditing();
}

void FairPanel::ShowDraft() {
    // The bar is a drawn cursor. It is not in draft_, so it is not sent with the seed.
    SetText(_clientSeed, draft_ + "|", ui::colors::White);
}

void FairPanel::OnClickBack() { gameObject().SetActive(false); }

void FairPanel::OnClickNewSeed() {
    if (newSeed) newSeed();
    Refresh();  // busy at once, so a second tap finds the button off
}

// Repeats the early-return tests of ShowLive and Show, negated, so it is true when the next
// Refresh would redraw. A condition added to one of them belongs here too, or the window may not
// draw the frame that shows the change.
bool FairPanel::animating() const {
    if (const table::SharedRolls* rolls = Live()) return !filled_ || !showingLive_ || *rolls != liveShown_;
    return status && (!filled_ || showingLive_ || status() != shown_);
}

void FairPanel::Update() {
    if (editing_) {
        const engine::Input& input = engine().input();
        for (char c : input.TextTyped()) {
            // The limit counts bytes: once the draft holds 100, further ones are dropped.
            if (draft_.size() < kMaxTyped) draft_ += c;
        }
        for (engine::KeyCode key : input.KeysDown()) {
            if (key == engine::KeyCode::Backspace && !draft_.empty()) {
                // A whole character, also one of several bytes.
                do {
                    draft_.pop_back();
                } while (!draft_.empty() && (static_cast<unsigned char>(draft_.back()) & 0xC0) == 0x80);
            }
        }
        // Drawn here because Refresh returns early while the status stays the same, as it usually
        // does between keystrokes.
        ShowDraft();
        // A second pass over the keys, so that Return sends the draft as this frame's typing left
        // it, wherever Return stood among the keys.
        for (engine::KeyCode key : input.KeysDown()) {
            if (key == engine::KeyCode::Return) OnClickUseSeed();
        }
    }
    Refresh();
}

void FairPanel::ShowCaptions(bool atLive) {
    // Set together with the captions, so the flag tells which set of them is on show.
    showingLive_ = atLive;
    SetText(_commitmentCaption,
            lang::Tr(atLive ? kLiveCommitmentCaption : kCommitmentCaption), kGold);
    SetText(_clientSeedCaption, lang::Tr(atLive ? kLiveTableCaption : kClientSeedCaption), kGold);
    SetText(_roundsCaption, lang::Tr(atLive ? kLiveRoundsCaption : kRoundsCaption), kGold);
    if (ui::Button* button = _btnNewSeed.get()) button->gameObject().SetActive(!atLive);
}

void FairPanel::ShowLive(const table::SharedRolls& now) {
    if (filled_ && showingLive_ && now == liveShown_) return;
    // If a seed was being typed, StopEditing clears filled_ and calls Refresh, which enters
    // ShowLive a second time. That inner call finds editing_ false and draws; this one then writes
    // the same values again.
    StopEditing();
    ShowCaptions(true);
    liveShown_ = now;
    filled_ = true;
    const bool named = !now.head.empty();
    SetText(_commitment, named ? lang::Text(TwoLines(now.head)) : lang::Tr(kLiveNoHead),
            named ? ui::colors::White : ui::colors::Gray);
    SetText(_clientSeed, now.table, ui::colors::White);
    // The table's id takes the client seed's place here and the player cannot change it, so both
    // seed buttons go.
    for (const engine::Handle<ui::Button>& button : {_btnEditSeed, _btnUseSeed}) {
        if (ui::Button* target = button.get()) target->gameObject().SetActive(false);
    }
    if (ui::Button* copy = _btnCopy.get()) {
        // Sets the look alone. A click that arrives without a seed is answered by the note in
        // OnClickCopy.
        copy->SetLook(now.lastSeed.empty() ? ui::ButtonLook::Disabled : ui::ButtonLook::Normal);
    }
    SetText(_rounds, std::to_string(now.checked), ui::colors::White);
    const bool mismatch = !now.mismatch.empty();
    // A lastRound of 0 means no roll to report, which leaves the caption blank, and the verdict
    // too unless there is a mismatch. A mismatch outranks the round: while it is set, the verified
    // sentence is not shown.
    SetText(_verdictCaption, now.lastRound > 0 ? lang::Tr(kLiveVerdictCaption) : lang::Text(), kGold);
    SetText(_verdict,
            mismatch            ? lang::Tr(kMismatch)
            : now.lastRound > 0 ? lang::Tr(kLiveVerified).With("number", std::to_string(now.lastRound))
                                : lang::Text(),
            mismatch ? kWarning : kLine);
    if (now.lastSeed.empty()) {
        SetText(_hint, lang::Tr(kLiveHint), ui::colors::Gray);
    } else {
        // With table "a" and lastIndex 12 the caption ends in "sicbo --verify SEED a 12 HEAD:" and
        // the seed follows on the next line, so the player has the values to repeat the check.
        SetText(_hint,
                lang::Tr(kLiveSeedCaption).With("id", now.table).With("place", std::to_string(now.lastIndex)) +
                    "\n" + now.lastSeed,
                ui::colors::White);
    }
}

void FairPanel::Show(const table::FairStatus& now) {
    if (filled_ && !showingLive_ && now == shown_) return;
    // BuildFairPanel starts with the player's own captions and showingLive_ is false at first, so
    // they need setting only on the way back from a live table.
    if (showingLive_) ShowCaptions(false);
    shown_ = now;
    filled_ = true;
    const bool committed = !now.commitment.empty();
    SetText(_commitment, committed ? lang::Text(TwoLines(now.commitment)) : lang::Tr(kNoCommitment),
            committed ? ui::colors::White : ui::colors::Gray);
    // A status that changes during typing must not replace the draft with the seed in use.
    if (editing_) {
        ShowDraft();
    } else {
        SetText(_clientSeed, now.clientSeed, ui::colors::White);
    }
    auto show = [](const engine::Handle<ui::Button>& button, bool shown) {
        if (ui::Button* target = button.get()) target->gameObject().SetActive(shown);
    };
    // CHANGE and USE are built on the same rectangle, so only one of them may be active at a time.
    show(_btnEditSeed, !editing_);
    show(_btnUseSeed, editing_);
    if (ui::Button* copy = _btnCopy.get()) {
        copy->SetLook(now.revealedSeed.empty() ? ui::ButtonLook::Disabled : ui::ButtonLook::Normal);
    }
    SetText(_rounds, std::to_string(now.rounds), ui::colors::White);
    // A mismatch seen in play, before any reveal, is named too.
    const lang::Text verdict = now.verdict.empty() && now.mismatch ? lang::Tr(kMismatch)
                               : now.shownVerdict.empty()            ? lang::Text(now.verdict)
                                                                     : now.shownVerdict;
    // The caption speaks of the last reveal, so it stays blank while there is no verdict, even
    // when the line below names a mismatch seen in play.
    SetText(_verdictCaption, now.verdict.empty() ? lang::Text() : lang::Tr(kVerdictCaption), kGold);
    SetText(_verdict, verdict, now.mismatch ? kWarning : kLine);
    // The revealed seed lets the player check any roll with a tool of their own.
    if (now.revealedSeed.empty()) {
        SetText(_hint, lang::Tr(kHint), ui::colors::Gray);
    } else {
        SetText(_hint, lang::Tr(kRevealedCaption) + "\n" + now.revealedSeed, ui::colors::White);
    }
    if (ui::Button* button = _btnNewSeed.get()) {
        // Off until there is a commitment, and off again while busy, which is what OnClickNewSeed
        // counts on when it refreshes at once.
        const bool usable = committed && !now.busy;
        button->SetIsEnabled(usable);
        button->SetLook(usable ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
    }
}

// Builds the widgets, binds clicks and callbacks, and leaves the panel inactive. The callbacks
// hold handles instead of references and test them for null, so they can outlast the table. The
// top bar's button is handed back through open.
FairPanel& BuildFairPanel(SceneBuilder& scene, GameObject& table, KobalSystem& system, ui::Button*& open) {
    constexpr int d = kFairDepth;
    auto& panel = scene.Panel<FairPanel>("Fair", d, kWindow, lang::Tr("FAIR ROLLS"));
    GameObject& object = panel.gameObject();
    auto handle = MakeHandle(panel);
    auto caption = [&](std::string name, float y, lang::Text text) {
        return MakeHandle(scene.Label(object, std::move(name), {kLeft, y, kWidth, 20}, std::move(text), 14, d + 2,
                                      kGold, ui::Align::Left));
    };

    panel._commitmentCaption = caption("CommitmentCaption", 176, lang::Tr(FairPanel::kCommitmentCaption));
    // Reaches 10 past the text on both sides and lies one depth below the label, so the text is
    // drawn over it.
    scene.Sprite(object, "CommitmentGround", {kLeft - 10, 198, kWidth + 20, 72}, "row", {0, 0, 0, 0.3f}, d + 2);
    panel._commitment = MakeHandle(scene.Label(object, "Commitment", {kLeft, 200, kWidth, 68}, {}, 24, d + 3,
                                               ui::colors::White, ui::Align::Left));
    panel._clientSeedCaption = caption("ClientSeedCaption", 280, lang::Tr(FairPanel::kClientSeedCaption));
    // The row adds up to the text width of 620: 500 for the seed, a gap of 10 and a button of 110,
    // which ends at 950 like the other text.
    constexpr float seedWidth = kWidth - 120;
    scene.Sprite(object, "ClientSeedGround", {kLeft - 10, 300, seedWidth + 10, 36}, "row", {0, 0, 0, 0.3f}, d + 2);
    panel._clientSeed = MakeHandle(scene.Label(object, "ClientSeed", {kLeft, 302, seedWidth - 10, 32}, {}, 20,
                                               d + 3, ui::colors::White, ui::Align::Left));
    const Rect seedButton{kLeft + seedWidth + 10, 300, 110, 36};
    ui::Button& edit = scene.Button(object, "BtnEditSeed", seedButton, "button", lang::Tr("CHANGE"), 16, d + 2);
    edit.onClick.push_back(ui::Call(handle, &FairPanel::OnClickEditSeed));
    panel._btnEditSeed = MakeHandle(edit);
    ui::Button& use = scene.Button(object, "BtnUseSeed", seedButton, "button", lang::Tr("USE"), 16, d + 2);
    use.onClick.push_back(ui::Call(handle, &FairPanel::OnClickUseSeed));
    panel._btnUseSeed = MakeHandle(use);
    // Matches editing_, which starts false.
    use.gameObject().SetActive(false);
    panel._note = MakeHandle(scene.Label(object, "Note", {kLeft, 338, kWidth, 20}, {}, 14, d + 2, kLine, ui::Align::Left));
    panel._roundsCaption = caption("RoundsCaption", 362, lang::Tr(FairPanel::kRoundsCaption));
    panel._rounds = MakeHandle(scene.Label(object, "Rounds", {kLeft, 382, kWidth, 32}, {}, 22, d + 2,
                                           ui::colors::White, ui::Align::Left));
    panel._verdictCaption = MakeHandle(scene.Label(object, "VerdictCaption", {kLeft, 418, kWidth, 20}, {}, 14,
                                                   d + 2, kGold, ui::Align::Left));
    panel._verdict = MakeHandle(
        scene.Label(object, "Verdict", {kLeft, 440, kWidth, 32}, {}, 22, d + 2, kLine, ui::Align::Left));
    panel._hint = MakeHandle(scene.Label(object, "Hint", {kWindow.x + 20, 484, kWindow.width - 40, 44},
                                         lang::Tr(FairPanel::kHint), 16, d + 2, ui::colors::Gray));

    ui::Button& copy = scene.Button(object, "BtnCopy", {306, 548, 96, 56}, "button", lang::Tr("COPY"), 20, d + 2);
    copy.onClick.push_back(ui::Call(handle, &FairPanel::OnClickCopy));
    panel._btnCopy = MakeHandle(copy);
    ui::Button& newSeed = scene.Button(object, "BtnNewSeed", {410, 548, 220, 56}, "button", lang::Tr("NEW SEED"), 24, d + 2);
    newSeed.onClick.push_back(ui::Call(handle, &FairPanel::OnClickNewSeed));
    panel._btnNewSeed = MakeHandle(newSeed);
    ui::Button& back = scene.Button(object, "BtnBack", {650, 548, 220, 56}, "button", lang::Tr("CLOSE"), 24, d + 2);
    back.onClick.push_back(ui::Call(handle, &FairPanel::OnClickBack));
    object.SetActive(false);

    auto controller = MakeHandle(system);
    panel.status = [controller]() -> const table::FairStatus& {
        // The callback returns a reference, so the fallback for a table that is gone has to
        // outlive the call.
        static const table::FairStatus kNone;
        KobalSystem* owner = controller.get();
        return owner != nullptr ? owner->Fair().Status() : kNone;
    };
    panel.live = [controller]() -> const table::SharedRolls* {
        const KobalSystem* owner = controller.get();
        return owner != nullptr ? owner->SharedRolls() : nullptr;
    };
    panel.newSeed = [controller] {
        if (KobalSystem* owner = controller.get()) owner->Fair().OnClickNewSeed();
    };
    panel.useSeed = [controller](const std::string& seed) -> std::optional<std::string> {
        KobalSystem* owner = controller.get();
        // Refused without a reason: returning no value here would tell OnClickUseSeed that the
        // seed was taken.
        if (owner == nullptr) return std::string();
        return owner->Fair().UseClientSeed(seed, owner->engine().settings());
    };
    system._fair = MakeHandle(object);

    // In the top bar, left of STATS.
    ui::Button& button = scene.Button(table, "BtnFair", {568, 8, 88, 40}, "button", lang::Tr("FAIR"), 16, kTableDepth + 1);
    button.onClick.push_back(ui::Call(handle, &FairPanel::Open));
    open = &button;
    return panel;
}
