/*
 * Checks texts from message id to label: English fills in the id itself, the pseudo locale
 * lengthens and accents it, a label follows a change of language without being set again, and
 * money carries the table's mark. The language and the mark are shared by the whole process. The
 * fixture resets only the language, around each test.
 */
#include "lang/Text.h"

#include <gtest/gtest.h>

#include <regex>

#include "lang/Language.h"
#include "lang/Numbers.h"
#include "ui/Label.h"

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { lang::Use("en"); }
    void TearDown() override { lang::Use("en"); }
};

// Code points, not bytes: an accented letter is one character however many bytes it takes.
std::size_t Characters(std::string_view text) {
    std::size_t count = 0;
    // In UTF-8 each byte of a character after its first has the top bits 10, so those are skipped:
    // é is the bytes C3 A9 and counts once.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

TEST_F(TextTest, EnglishIsTheMessageIdFilledIn) {
    EXPECT_EQ(lang::Tr("ROLL").str(), "ROLL");
    EXPECT_EQ(lang::Tr("YOU WIN {amount}").With("amount", lang::Money(12000)).str(), "YOU WIN $ 12,000");
    EXPECT_EQ(lang::TrN("{n} round", "{n} rounds", 1).str(), "1 round");
    EXPECT_EQ(lang::TrN("{n} round", "{n} rounds", 1200).str(), "1,200 rounds");
    EXPECT_EQ(("[b]" + lang::Tr("SIC BO") + "!").str(), "[b]SIC BO!");
    // A placeholder given no value stays in the text as written, here {c}.
    EXPECT_EQ(lang::Tr("{a} of {b}, {c}").WithNumber("a", 1).With("b", std::string("x")).str(), "1 of x, {c}");
}

TEST_F(TextTest, PseudoLocaleIsLongerAccentedAndKeepsMarkupAndPlaceholders) {
    for (const char* english : {"ROLL", "OK", "YOU WIN {amount}", "[b]RULES AND PAY TABLE[/b]",
                                "Do you want to leave the table?", "BBB CCC"}) {
        const std::string pseudo = lang::PseudoText(english);
        std::size_t letters = 0;
        // Letters inside placeholders and tags are taken out of the count, since the pseudo locale
        // leaves those as they are.
        for (char c : std::regex_replace(std::string(english), std::regex(R"(\{[a-z]+\}|\[/?b\])"), ""))
            letters += std::isalpha(static_cast<unsigned char>(c)) != 0;
        // This asks for growth of two fifths of the letters without using fractions. ROLL has 4
        // characters and 4 letters, so 5 times the new length must reach 20 + 8 = 28, which takes
        // 6 characters.
        EXPECT_GE(Characters(pseudo) * 5, Characters(english) * 5 + letters * 2) << english << " -> " << pseudo;
        // No plain letter is left outside the markup and the placeholders.
        std::string bare = pseudo;
        for (const char* kept : {"[b]", "[/b]", "{amount}"}) {
            if (std::string_view(english).find(kept) == std::string_view::npos) continue;
            std::size_t at = bare.find(kept);
            // This must stop the test here, because erase throws when given npos as its position.
            ASSERT_NE(at, std::string::npos) << pseudo;
            bare.erase(at, std::string_view(kept).size());
        }
        // The cast is needed because isalpha is undefined for negative values, which the bytes of
        // accented letters are where char is signed.
        for (char c : bare) EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(c))) << pseudo;
    }
    lang::Use("pseudo");
    // The amount goes in after the text is accented, so the figure itself reads as usual.
    EXPECT_EQ(lang::Tr("Each video watched to the end pays {amount}.").With("amount", lang::Money(1000)).str(),
              lang::Fill(lang::PseudoText("Each video watched to the end pays {amount}."), {{"amount", "$ 1,000"}}));
    // A text the code did not mark stays English there, where the tests find it.
    EXPECT_EQ(lang::Tr("Not a marked text").str(), "Not a marked text");
}

TEST_F(TextTest, ALabelReadsAChangeOfLanguageAtOnce) {
    ui::Label label;
    label.SetText(lang::Tr("ROLL"));
    ui::Label data;
    // A plain string carries no message id, so there is nothing to translate when the language
    // changes.
    data.SetText(std::string("player-1"));
    const std::uint64_t revision = label.revision(), dataRevision = data.revision();
    EXPECT_EQ(label.text(), "ROLL");
    lang::Use("pseudo");
    EXPECT_EQ(label.text(), lang::PseudoText("ROLL"));
    EXPECT_GT(label.revision(), revision);
    EXPECT_EQ(data.text(), "player-1");
    EXPECT_EQ(data.revision(), dataRevision);  // nothing to draw again
}

TEST_F(TextTest, MoneyTakesTheTablesCurrencyMark) {
    lang::SetCurrencyMark("฿");
    EXPECT_EQ(lang::Money(5000).str(), "฿5,000");
    // TearDown does not reset the mark, so this also puts it back for the tests that follow. The
    // minus sign goes between the mark and the digits.
    lang::SetCurrencyMark("$ ");
    EXPECT_EQ(lang::Money(-5000).str(), "$ -5,000");
}

}  // namespace
