#include <gtest/gtest.h>

#include <sstream>

#include "board/Dice.h"
#include "support/TestTable.h"

namespace {

using testing_support::TestTable;

struct Frame {
    double at;
    std::vector<int> faces;
};

std::vector<int> Faces(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> faces;
    for (int face; in >> face;) faces.push_back(face);
    return faces;
}

TEST(Dice, SetDiceShowsTheThreeFacesSpaced) {
    TestTable table;
    table.system->_resultDice->SetDice(4, 1, 6);
    EXPECT_EQ(table.system->_resultDice->_resultDice->text(), "4 1 6");
    table.system->_resultDice->SetDice(0, 7, -2);
    EXPECT_EQ(table.system->_resultDice->_resultDice->text(), "0 7 -2");
}

TEST(Dice, RollShowsTwentyThreeFramesAndSettlesOnTheGivenFaces) {
    TestTable table;
    Dice& dice = *table.system->_resultDice;
    const ui::Label& label = *dice._resultDice;
    table.sounds.clips.clear();
    int completions = 0;
    double completedAt = -1;
    const double start = table.t.engine.time().time();
    auto now = [&] { return table.t.engine.time().time() - start; };

    std::vector<Frame> frames;
    std::vector<double> sounds;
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
    record();
    while (now() < 3.0) {
        table.t.Advance(0.02, 0.02);
        record();
    }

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

}  // namespace
