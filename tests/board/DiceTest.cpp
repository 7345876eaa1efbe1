/*
 * Drives the table's result dice through the engine's clock and checks what a roll shows and when.
 * Each test builds its own TestTable, so no state passes between tests. A roll unfolds only as the
 * test advances the clock, so the longer tests step it in small amounts and sample the label,
 * phase or rectangles between steps. Times are measured from a start taken just before Roll.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "board/Dice.h"
#include "ui/Label.h"
#include "ui/Sprite.h"
#include "support/TestTable.h"

namespace {

using testing_support::TestTable;

// One change of the result label: seconds since the roll began, and the faces it then showed.
struct Frame {
    double at;
    std::vector<int> faces;
};

// Reading stops at the first thing that is not a number, so a malformed label gives a shorter
// list; callers check for three faces.
std::vector<int> Faces(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> faces;
    for (int face; in >> face;) faces.push_back(face);
    return faces;
}

// Faces outside 1 to 6 are shown as given, neither clamped nor refused.
TEST(Dice, SetDiceShowsTheThreeFacesSpaced) {
    TestTable table;
    table.system->_resultDice->SetDice(4, 1, 6);
    EXPECT_EQ(table.system->_resultDice->_resultDice->text(), "4 1 6");
    table.system->_resultDice->SetDice(0, 7, -2);
    EXPECT_EQ(table.system->_resultDice->_resultDice->text(), "0 7 -2");
}

// Frames come 0.1 s apart, so frame 1 is at 0.0 s, frame 7 (first die held) at 0.6 s, frame 15
// (second die held) at 1.4 s and frame 23 (all held) at 2.2 s. The callback follows 0.4 s later,
// at 2.6 s.
TEST(Dice, RollShowsTwentyThreeFramesAndSettlesOnTheGivenFaces) {
    TestTable table;
    Dice& dice = *table.system->_resultDice;
    const ui::Label& label = *dice._resultDice;
    // Clips played while the table was set up would otherwise be recorded as sounds of this roll
    // at 0.0 s.
    table.sounds.clips.clear();
    int completions = 0;
    double completedAt = -1;
    const double start = table.t.engine.time().time();
    auto now = [&] { return table.t.engine.time().time() - start; };

    std::vector<Frame> frames;
    std::vector<double> sounds;
    // Taken before Roll so that its first frame counts as a change. The text alone could not tell
    // apart two neighbouring frames that happen to show the same faces.
    std::uint64_t revision = label.revision();
    auto record = [&] {
        if (label.revision() != revision) frames.push_back({now(), Faces(label.text())});
        revision = label.revision();
        while (sounds.size() < table.sounds.clips.size()) sounds.push_back(now());
    };
    dice.Roll(5, 2, 9, [&] {
        ++completions;
        completedAt = now();
    });
    // The first frame and the first sound are due at 0.0 s, before the clock moves.
    record();
    while (now() < 3.0) {
        // Five steps of 0.02 s make one frame interval, so each change is sampled at the moment it
        // is due.
        table.t.Advance(0.02, 0.02);
        record();
    }

    // Stops the test on a wrong count, so frames.back() below is never called on an empty list.
    ASSERT_EQ(frames.size(), 23u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        int number = static_cast<int>(i) + 1;
        EXPECT_NEAR(frame.at, 0.1 * i, 1e-9) << "frame " << number;
        ASSERT_EQ(frame.faces.size(), 3u);
        if (number >= 7) {
            EXPECT_EQ(frame.faces[0], 5) << "frame " << number;
        }
        if (number >= 15) {
            EXPECT_EQ(frame.faces[1], 2) << "frame " << number;
        }
        // Only dice still rolling must stay within 1 to 6. The given third face, 9, lies outside
        // that range, so seeing it in the last frame shows that it is the requested face and not a
        // rolled one.
        for (std::size_t die = 0; die < 3; ++die) {
            bool held = (die == 0 && number >= 7) || (die == 1 && number >= 15) || number == 23;
            if (!held) {
                EXPECT_GE(frame.faces[die], 1);
                EXPECT_LE(frame.faces[die], 6);
            }
        }
    }
    EXPECT_EQ(frames.back().faces, (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(sounds, (std::vector<double>{0.0, 0.8, 1.6}));
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(completedAt, 2.6, 1e-9);
    EXPECT_TRUE(
        table.t.log.Contains("<color=teal>RollDice</color> result : <color=orange> 5 | 2 | "
                             "9</color> total = <color=red>16</color>"));
    EXPECT_EQ(table.t.engine.RunningRoutines(dice), 0u);
}

// Where nothing is drawn the faces in between are skipped: the roll shows two, and ends when
// a drawn one does, on the given faces.
TEST(Dice, AnUndrawnRollSkipsTheFacesInBetweenAndEndsOnTime) {
    TestTable table;
    table.t.engine.SetDisplay(engine::Engine::Display::None);
    Dice& dice = *table.system->_resultDice;
    const ui::Label& label = *dice._resultDice;
    const double start = table.t.engine.time().time();
    double completedAt = -1;
    int shown = 0;
    std::uint64_t revision = label.revision();
    dice.Roll(5, 2, 9, [&] { completedAt = table.t.engine.time().time() - start; });
    while (table.t.engine.time().time() - start < 3.0) {
        // Looks before advancing, so the first pass catches the change Roll itself makes at 0.0 s.
        if (label.revision() != revision) ++shown;
        revision = label.revision();
        table.t.Advance(0.02, 0.02);
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Faces(label.text()), (std::vector<int>{5, 2, 9}));
    EXPECT_NEAR(completedAt, 2.6, 1e-9);
    EXPECT_EQ(table.t.engine.RunningRoutines(dice), 0u);
}

// 2.7 s is just past the end at 2.6 s, where a callback would have been called.
TEST(Dice, RollWithoutACallbackStillEnds) {
    TestTable table;
    Dice& dice = *table.system->_resultDice;
    dice.Roll(6, 6, 6, nullptr);
    table.t.Advance(2.7);
    EXPECT_EQ(dice._resultDice->text(), "6 6 6");
    EXPECT_EQ(table.t.engine.RunningRoutines(dice), 0u);
    EXPECT_TRUE(
        table.t.log.Contains("<color=teal>RollDice</color> result : <color=orange> 6 | 6 | "
                             "6</color> total = <color=red>18</color>"));
}

TEST(Dice, RollingSoundFollowsTheSwitch) {
    TestTable table;
    table.session->SoundEffect = false;
    table.system->_resultDice->Roll(1, 2, 3, nullptr);
    table.t.Advance(2.7);
    EXPECT_EQ(table.system->_resultDice->_soundRoll->playCount(), 0);
}

// The thrown dice over the board: each lands, with a bounce, when its face is held; the
// result stays large with its total, then goes to the history's newest row before the
// round's result step at 4.6 s.
TEST(Dice, ThrownDiceLandOneByOneThenShowTheResultAndLeave) {
    TestTable table;
    Dice& dice = *table.system->_resultDice;
    const double start = table.t.engine.time().time();
    auto now = [&] { return table.t.engine.time().time() - start; };
    auto shown = [](const auto& handle) { return handle->gameObject().activeInHierarchy(); };
    const ui::Rect board{16, 64, 984, 456};
    // The first two flags must be earned by a sample, while heldFace starts true and one wrong
    // face clears it for good.
    struct Seen {
        bool rose = false;        // off the felt after its landing: the bounce
        bool restedAfter = false;  // back on its landing spot when the bounce is over
        bool heldFace = true;      // its face is the server's from its landing on
    };
    std::array<Seen, 3> seen{};
    std::vector<std::pair<double, Dice::Phase>> phases;
    dice.Roll(5, 2, 4, nullptr);
    table.t.Advance(1.0 / 60);
    while (now() < 5.0) {
        // Records only transitions, at the first sample that sees them. Samples are 1/60 s apart,
        // about 0.017 s, which is why the times below allow 0.02 s.
        if (phases.empty() || phases.back().second != dice.phase()) phases.emplace_back(now(), dice.phase());
        for (int die = 0; die < 3; ++die) {
            const ui::Label& face = *dice._thrownDice[static_cast<std::size_t>(die)];
            const double land = Dice::kLandAt[static_cast<std::size_t>(die)];
            // Landing spots are compared only while the dice tumble, since the result is shown
            // larger afterwards.
            if (dice.phase() != Dice::Phase::Tumbling || now() < land) continue;
            Seen& s = seen[static_cast<std::size_t>(die)];
            const ui::Rect rest = dice.LandingRect(die);
            // Smaller y is higher on the screen.
            if (face.rect.y < rest.y - 1) s.rose = true;
            // Overwritten by each later sample, so the last one before the phase changes decides.
            // A bounce that outlasted the tumbling would leave it false.
            if (now() > land + Dice::kBounceSeconds + 0.02) s.restedAfter = face.rect == rest;
            s.heldFace = s.heldFace && face.text() == std::to_string(std::array{5, 2, 4}[static_cast<std::size_t>(die)]);
        }
        // Well inside the showing phase, which runs from 2.6 to 4.0 s. The total is 5 + 2 + 4 =
        // 11.
        if (now() > 3.0 && now() < 3.9) {
            ASSERT_TRUE(shown(dice._resultTotal));
            EXPECT_EQ(dice._resultTotal->text(), "[b]11 BIG");
            EXPECT_GT(dice._thrownDice[0]->rect.width, Dice::kDieSide);  // shown larger
        }
        table.t.Advance(1.0 / 60);
    }
    for (int die = 0; die < 3; ++die) {
        SCOPED_TRACE(die);
        const Seen& s = seen[static_cast<std::size_t>(die)];
        EXPECT_TRUE(s.rose);
        EXPECT_TRUE(s.restedAfter);
        EXPECT_TRUE(s.heldFace);
        const ui::Rect rest = dice.LandingRect(die);
        EXPECT_TRUE(board.Contains({rest.x, rest.y}) && board.Contains({rest.right() - 1, rest.bottom() - 1}));
        EXPECT_FALSE(shown(dice._thrownDice[static_cast<std::size_t>(die)]));
        EXPECT_FALSE(shown(dice._shadows[static_cast<std::size_t>(die)]));
    }
    EXPECT_FALSE(shown(dice._resultTotal));
    // Must hold before the four entries are indexed.
    ASSERT_EQ(phases.size(), 4u);
    EXPECT_EQ(phases[0].second, Dice::Phase::Tumbling);
    EXPECT_EQ(phases[1].second, Dice::Phase::Showing);
    EXPECT_NEAR(phases[1].first, 2.6, 0.02);
    EXPECT_EQ(phases[2].second, Dice::Phase::Leaving);
    EXPECT_NEAR(phases[2].first, 4.0, 0.02);
    EXPECT_EQ(phases[3].second, Dice::Phase::Idle);
    EXPECT_NEAR(phases[3].first, 4.5, 0.02);
    EXPECT_FALSE(dice.animating());
}

// The cases sit on both sides of the border between 10 and 11. Three threes add up to 9, yet are
// told as a triple and not as SMALL.
TEST(Dice, SettledRollIsToldByItsTotalAndKind) {
    struct Case {
        int d1, d2, d3;
        const char* text;
    };
    for (const Case& c : {Case{5, 5, 1, "11 BIG"}, Case{4, 5, 1, "10 SMALL"}, Case{3, 3, 3, "TRIPLE 3"}}) {
        EXPECT_EQ(Dice::TotalText(c.d1, c.d2, c.d3), c.text);
    }
}

}  // namespace
