// Every text of the table goes through the catalogs: in the pseudo-locale, where every marked
// text is accented and longer, a label that still reads in plain English was set from a
// literal the catalogs never saw.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "lang/Language.h"
#include "support/TestTable.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

using testing_support::TestTable;

// Words of plain Latin letters left in a text once markup is gone: hex (seeds, commitments)
// and a lone letter (the K and M of compact amounts) are data, not words.
std::vector<std::string> EnglishWords(const std::string& text) {
    static const std::regex kMarkup(R"(\[/?b\])");
    static const std::regex kWord("[A-Za-z]{2,}");
    static const std::regex kHex("[0-9a-f]+");
    const std::string bare = std::regex_replace(text, kMarkup, "");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(bare.begin(), bare.end(), kWord); it != std::sregex_iterator(); ++it) {
        if (!std::regex_match(it->str(), kHex)) words.push_back(it->str());
    }
    return words;
}

std::string PathOf(const engine::GameObject& object) {
    std::string path = object.name();
    for (const engine::GameObject* up = object.parent(); up != nullptr; up = up->parent()) path = up->name() + "/" + path;
    return path;
}

class PseudoTable : public ::testing::Test {
protected:
    void SetUp() override { lang::Use(lang::kPseudo); }
    void TearDown() override { lang::Use("en"); }
};

TEST_F(PseudoTable, NoLabelOfAnyPanelReadsInPlainEnglish) {
    TestTable table;
    std::set<std::string> found;
    std::set<std::string> seen;
    auto look = [&] {
        for (engine::GameObject* root : table.t.engine.RootObjects()) {
            for (ui::Label* label : root->GetComponentsInChildren<ui::Label>(true)) {
                seen.insert(label->text());
                for (const std::string& word : EnglishWords(label->text()))
                    found.insert(PathOf(label->gameObject()) + ": \"" + label->text() + "\" (" + word + ")");
            }
        }
    };
    auto press = [&](engine::KeyCode key) {
        table.t.engine.input().PressKey(key);
        table.t.Frames(1);
    };
    look();
    // Each panel as its button opens it, filled from what it shows; the back key closes it.
    for (const char* button : {"Table/BtnStats", "Stats/BtnRolls", "Table/BtnFair", "Table/BtnShop",
                               "Table/BtnLeaderboard", "Table/BtnOption", "Option/BtnRecoveryCode", "Table/BtnHelp"}) {
        table.Tap(*table.Object(button).GetComponent<ui::Button>());
        table.t.Advance(0.1);
        look();
        if (std::string_view(button) != "Stats/BtnRolls" && std::string_view(button) != "Option/BtnRecoveryCode")
            press(engine::KeyCode::Escape);
    }
    press(engine::KeyCode::Escape);  // the popup that asks whether to leave
    look();
    press(engine::KeyCode::Escape);
    // The strip's messages: no bet to roll, no record view left.
    table.Tap(*table.Object("Table/BtnRoll").GetComponent<ui::Button>());
    look();
    table.session->DataShowCount = 0;
    table.Tap(*table.Object("Table/BtnWinRate").GetComponent<ui::Button>());
    look();
    // What the panels filled in is among what was read, in the pseudo-locale.
    EXPECT_TRUE(seen.contains("[b]" + lang::PseudoText("FAIR ROLLS")));
    EXPECT_TRUE(seen.contains(lang::PseudoText("No rounds played yet.")));
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const std::string& line : found) all += "\n  " + line;
        return all;
    }();
}

}  // namespace

namespace {

TEST(Languages, StartFromTheFlagThenTheSettingsThenTheBrowserThenTheLocale) {
    struct Case {
        std::optional<std::string> flag, kept;
        std::vector<std::string> preferred;
        const char* language;
    };
    const Case cases[] = {
        {"th", "ko", {"vi"}, "th"},
        {std::nullopt, "ko", {"vi"}, "ko"},
        {std::nullopt, std::nullopt, {"fr-FR", "zh-TW", "vi"}, "zh_Hant"},
        {std::nullopt, "klingon", {"pt"}, "pt_BR"},
    };
    for (const Case& c : cases) EXPECT_EQ(lang::Choose(c.flag, c.kept, c.preferred), c.language);
}

class EnglishAfter : public ::testing::Test {
protected:
    void TearDown() override { lang::Use("en"); }
};

// OPTIONS steps through the languages, each named in itself; the table reads in the new one
// at once and the choice is kept in the settings.
TEST_F(EnglishAfter, OptionsChangesTheLanguageAtOnceAndKeepsIt) {
    lang::Use("en");
    TestTable table;
    ui::Label& roll = *table.Object("Table/BtnRoll/Caption").GetComponent<ui::Label>();
    ui::Label& name = *table.Object("Option/BtnLanguage/Name").GetComponent<ui::Label>();
    table.Tap(*table.Object("Table/BtnOption").GetComponent<ui::Button>());
    table.t.Frames(1);
    EXPECT_EQ(name.text(), "[b]English");
    table.Tap(*table.Object("Option/BtnLanguage").GetComponent<ui::Button>());
    table.t.Frames(1);
    EXPECT_EQ(lang::Current(), "zh_Hant");
    EXPECT_EQ(name.text(), "[b]繁體中文");
    EXPECT_EQ(roll.text(), "[b]開骰");
    EXPECT_EQ(table.t.settings.GetString(lang::kLanguageKey), "zh_Hant");
    EXPECT_EQ(table.Object("Option/Title").GetComponent<ui::Label>()->text(), "[b]選項");
    for (std::size_t i = 1; i < lang::Languages().size(); ++i) {
        table.Tap(*table.Object("Option/BtnLanguage").GetComponent<ui::Button>());
        table.t.Frames(1);
    }
    EXPECT_EQ(lang::Current(), "en");  // round again
    EXPECT_EQ(roll.text(), "[b]ROLL");
}

}  // namespace
