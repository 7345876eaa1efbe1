/*
 * Drives the fairness panel inside a whole test table: each test sets the data the panel reads,
 * opens it with a tap or a key, runs frames and compares its labels, colours and buttons with what
 * that data calls for. Most tests replace the panel's status source with one they hold, so a
 * change to it reaches the open panel on the next frame. The first test keeps the table's own
 * source. The live table test adds a second source, which takes over from the status for as long
 * as it returns a pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/FairPanel.h"
#include "app/SceneBuilder.h"
#include "services/Popup.h"
#include "support/TestTable.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

using testing_support::TestTable;

// 64 characters, so the panel shows it as two lines of 32; the checks below cut it at the same
// place.
const std::string kCommitment = "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d";

// The frame after the key lets the table act on it, so a caller can check the panel straight away.
void Press(TestTable& table, engine::KeyCode key) {
    table.t.engine.input().PressKey(key);
    table.t.Frames(1);
}

// The table's panel showing a status the test words; NEW SEED counts its taps.
struct FairTable {
    // Both callbacks capture this, so a FairTable must stay where it was built. The status goes
    // out by reference: assigning to it later is enough, with nothing to hook up again.
    FairTable() {
        panel.status = [this]() -> const table::FairStatus& { return status; };
        panel.newSeed = [this] { ++newSeeds; };
    }
    // The name is the object's path in the scene, and the object must carry a Button, since the
    // pointer is dereferenced unchecked.
    ui::Button& Button(const char* name) { return *table.Object(name).GetComponent<ui::Button>(); }
    bool Shown() { return panel.gameObject().activeInHierarchy(); }

    // Declared before panel, whose initialiser looks the panel up in this table; swapping the two
    // would read a table not yet built.
    TestTable table;
    FairPanel& panel = *table.Object("Fair").GetComponent<FairPanel>();
    table::FairStatus status;
    int newSeeds = 0;
};

TEST(FairPanel, OpensWithItsButtonOrFAndTheBackKeyClosesItAlone) {
    // Each way in gets a table of its own, so the second pass also starts with the panel closed.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "F" : "FAIR");
        TestTable table;
        auto& panel = *table.Object("Fair").GetComponent<FairPanel>();
        if (byKey) {
            Press(table, engine::KeyCode::F);
        } else {
            table.Tap(*table.Object("Table/BtnFair").GetComponent<ui::Button>());
        }
        ASSERT_TRUE(panel.gameObject().activeInHierarchy());
        // The table's own status: no server has committed to a seed.
        EXPECT_EQ(panel._commitment->text(), FairPanel::kNoCommitment);
        EXPECT_FALSE(panel._btnNewSeed->isEnabled());

        Press(table, engine::KeyCode::Escape);
        EXPECT_FALSE(panel.gameObject().activeInHierarchy());
        // The same Escape must not also bring up the system popup: one press closes the panel and
        // does nothing more.
        EXPECT_FALSE(TestTable::Shown(table.system->_popup));
    }
}

// After a reveal the seed it gave is shown whole, so a roll can be checked with any tool.
TEST(FairPanel, ShowsTheSeedTheLastRevealGave) {
    FairTable fair;
    // In order: commitment, client seed, rounds played, verdict, mismatch flag, reveal under way.
    // The revealed seed is set by name afterwards.
    fair.status = {kCommitment, "my-own-seed", 0, "3 of 3 rounds verified", false, false};
    fair.status.revealedSeed = std::string(64, 'a');
    fair.table.Tap(fair.Button("Table/BtnFair"));
    ASSERT_TRUE(fair.Shown());
    // Unlike the commitment, the seed stays on one line, its 64 characters unbroken under the
    // caption.
    EXPECT_EQ(fair.panel._hint->text(), std::string(FairPanel::kRevealedCaption) + "\n" + std::string(64, 'a'));
}

// COPY before any reveal says there is nothing yet, and with no clipboard says so; it looks
// lit only once a seed is revealed.
TEST(FairPanel, CopySaysWhyWhenThereIsNoSeedOrNoClipboard) {
    struct Case {
        std::string revealed;
        const char* note;
        ui::ButtonLook look;
    };
    // The Disabled look here is only a look: the button still takes the tap, which is how the
    // player learns there is nothing to copy. NEW SEED differs, as it ignores taps while it is
    // disabled.
    const Case cases[] = {{"", FairPanel::kNothingToCopy, ui::ButtonLook::Disabled},
                          {std::string(64, 'b'), FairPanel::kNoClipboard, ui::ButtonLook::Normal}};
    for (const Case& c : cases) {
        FairTable fair;
        fair.status = {kCommitment, "my-own-seed", 0, "", false, false};
        fair.status.revealedSeed = c.revealed;
        fair.table.Tap(fair.Button("Table/BtnFair"));
        EXPECT_EQ(fair.panel._btnCopy->look(), c.look);
        fair.table.Tap(fair.Button("Fair/BtnCopy"));
        EXPECT_EQ(fair.panel._note->text(), c.note);
    }
}

TEST(FairPanel, ShowsTheStatusAndFollowsItWhileOpen) {
    FairTable fair;
    fair.status = {kCommitment, "my-own-seed", 0, "", false, false};
    fair.table.Tap(fair.Button("Table/BtnFair"));
    ASSERT_TRUE(fair.Shown());
    EXPECT_EQ(fair.panel._commitment->text(), kCommitment.substr(0, 32) + "\n" + kCommitment.substr(32));
    EXPECT_EQ(fair.panel._clientSeed->text(), "my-own-seed");
    EXPECT_EQ(fair.panel._rounds->text(), "0");
    EXPECT_EQ(fair.panel._verdict->text(), "");

    struct Case {
        const char* name;
        table::FairStatus status;
        const char* verdict;
        bool warned;
        bool newSeed;  // whether NEW SEED takes a tap
    };
    // The cases run in turn on one open panel, so each must also undo the one before: "revealing"
    // blocks NEW SEED and "verified" frees it again. In "a nonce off in play" the flag is set with
    // no verdict text, so the panel supplies its own mismatch line.
    const Case cases[] = {
        {"played", {kCommitment, "my-own-seed", 12, "", false, false}, "", false, true},
        {"revealing", {kCommitment, "my-own-seed", 12, "", false, true}, "", false, false},
        {"verified", {"ab12", "my-own-seed", 0, "12 of 12 rounds verified", false, false}, "12 of 12 rounds verified",
         false, true},
        {"a roll off", {"ab12", "my-own-seed", 0, "Round 7: server said 3 4 5, seed gives 1 2 6", true, false},
         "Round 7: server said 3 4 5, seed gives 1 2 6", true, true},
        {"a nonce off in play", {kCommitment, "my-own-seed", 3, "", true, false}, FairPanel::kMismatch, true, true},
        {"not committed", {"", "my-own-seed", 0, "", false, false}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fair.status = c.status;
        fair.table.t.Frames(1);
        // No case sets a revealed seed, so the ordinary hint must stay throughout.
        EXPECT_EQ(fair.panel._hint->text(), FairPanel::kHint);
        EXPECT_EQ(fair.panel._rounds->text(), std::to_string(c.status.rounds));
        EXPECT_EQ(fair.panel._verdict->text(), c.verdict);
        EXPECT_EQ(fair.panel._verdictCaption->text().empty(), c.status.verdict.empty());  // a reveal's only
        EXPECT_EQ(fair.panel._verdict->color == app_scene::kWarning, c.warned);
        EXPECT_EQ(fair.panel._btnNewSeed->look() == ui::ButtonLook::Normal, c.newSeed);

        // The count runs on across the cases, so each compares with its own start: one more where
        // NEW SEED takes the tap, the same where it does not.
        const int before = fair.newSeeds;
        fair.table.Tap(*fair.panel._btnNewSeed);
        EXPECT_EQ(fair.newSeeds, before + (c.newSeed ? 1 : 0));
        EXPECT_TRUE(fair.Shown());
    }
}

// At a live table the panel shows the table's chain and the rolls checked against it, and
// back at the player's own table their own seed again.
TEST(FairPanel, AtALiveTableShowsItsChainAndTheLastRollChecked) {
    FairTable fair;
    fair.status = {kCommitment, "my-own-seed", 4, "", false, false};
    table::SharedRolls rolls;
    rolls.table = "main";
    rolls.head = kCommitment;
    const table::SharedRolls* at = &rolls;
    // Captures the pointer itself by reference, so setting it to null later takes the panel away
    // from the live table without a new callback.
    fair.panel.live = [&at] { return at; };
    fair.table.Tap(fair.Button("Table/BtnFair"));
    ASSERT_TRUE(fair.Shown());
    EXPECT_EQ(fair.table.Object("Fair/CommitmentCaption").GetComponent<ui::Label>()->text(),
              FairPanel::kLiveCommitmentCaption);
    EXPECT_EQ(fair.panel._commitment->text(), kCommitment.substr(0, 32) + "\n" + kCommitment.substr(32));
    EXPECT_EQ(fair.panel._clientSeed->text(), "main");
    EXPECT_FALSE(fair.panel._btnNewSeed->gameObject().activeInHierarchy());
    EXPECT_FALSE(fair.panel._btnEditSeed->gameObject().activeInHierarchy());
    EXPECT_EQ(fair.panel._hint->text(), FairPanel::kLiveHint);
    EXPECT_EQ(fair.panel._btnCopy->look(), ui::ButtonLook::Disabled);

    // The three numbers differ so that a mix-up shows: 3 must appear as the rounds, 10004 in the
    // verdict and 4 in the command of the hint. The 3 also differs from the 4 rounds of the
    // player's own status.
    rolls.checked = 3;
    rolls.lastRound = 10'004;
    rolls.lastIndex = 4;
    rolls.lastSeed = std::string(64, 'c');
    fair.table.t.Frames(1);
    EXPECT_EQ(fair.panel._rounds->text(), "3");
    EXPECT_EQ(fair.panel._verdict->text(), "Round 10004: its seed follows from the chain's head and gives its dice.");
    EXPECT_EQ(fair.panel._hint->text(),
              "THE LAST ROLL'S SEED, FOR sicbo --verify SEED main 4 HEAD:\n" + std::string(64, 'c'));
    EXPECT_EQ(fair.panel._btnCopy->look(), ui::ButtonLook::Normal);

    // Only the mismatch text changes; that alone must replace the good verdict on round 10004 with
    // the panel's fixed warning, not with this text.
    rolls.mismatch = "the roll of round 10005 does not follow from the table's seed chain";
    fair.table.t.Frames(1);
    EXPECT_EQ(fair.panel._verdict->text(), FairPanel::kMismatch);
    EXPECT_EQ(fair.panel._verdict->color, app_scene::kWarning);

    // The player's own status was never touched meanwhile, so its seed and its 4 rounds must come
    // back, along with the button hidden at the live table.
    at = nullptr;  // back at the player's own table
    fair.table.t.Frames(1);
    EXPECT_EQ(fair.table.Object("Fair/CommitmentCaption").GetComponent<ui::Label>()->text(),
              "THE SERVER'S COMMITMENT: SHA-256 OF ITS SEED");
    EXPECT_EQ(fair.panel._clientSeed->text(), "my-own-seed");
    EXPECT_EQ(fair.panel._rounds->text(), "4");
    EXPECT_TRUE(fair.panel._btnNewSeed->gameObject().activeInHierarchy());
}

TEST(FairPanel, CommitmentReadsInTwoHalves) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // An odd length puts the extra character on the first line: 33 splits into 17 and 16. A short
    // text such as "abc" stays on one line.
    const Case cases[] = {
        {kCommitment, kCommitment.substr(0, 32) + "\n" + kCommitment.substr(32)},
        {"abc", "abc"},
        {std::string(33, 'a'), std::string(17, 'a') + "\n" + std::string(16, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(FairPanel::TwoLines(c.text), c.shown);
}

}  // namespace
