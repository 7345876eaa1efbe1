/*
 * Checks that the front end's fonts can show the texts of every language. Missing lists the
 * characters of a text that no font in the chain has, and Runs cuts a text into pieces that are
 * each set in one font. The last test looks at the SDL_ttf library itself, which needs HarfBuzz
 * for Thai.
 */
#include "app/front/TextureCache.h"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <string>

#include "lang/Catalog.h"
#include "lang/Language.h"
#include "lang/Text.h"

namespace {

std::string Hex(const std::u32string& characters) {
    std::string out;
    for (char32_t c : characters) out += " U+" + std::to_string(static_cast<unsigned>(c));
    return out;
}

// Every translation of every catalog has a glyph in the chain: none would show as a box.
TEST(Fonts, HaveAGlyphForEveryTextOfEveryLanguage) {
    front::Fonts fonts;
    for (const lang::Language& language : lang::Languages()) {
        if (language.code == "en") continue;
        std::optional<lang::Catalog> catalog =
            lang::Catalog::FromMo(std::string(lang::EmbeddedCatalog(language.code).value_or("")));
        ASSERT_TRUE(catalog) << language.code;
        // An entry can hold several forms, and each is checked, since any of them may be shown.
        for (const lang::Catalog::Entry& entry : catalog->Entries()) {
            for (std::string_view form : entry.forms)
                EXPECT_EQ(fonts.Missing(form), U"") << language.code << ": " << form << Hex(fonts.Missing(form));
        }
        EXPECT_EQ(fonts.Missing(language.name), U"") << language.name;
    }
    // The pseudo-locale is built by PseudoText and not read from a catalog, so a sample stands for
    // its characters.
    EXPECT_EQ(fonts.Missing(lang::PseudoText("RULES AND PAY TABLE")), U"");
}

struct Case {
    const char* text;
    std::vector<int> faces;  // of the runs, in order: 0 DejaVu, 1 WenQuanYi, 2 Loma
};

// Digits, spaces and the slash stay in the face of the script around them: the 12 between Chinese
// words does not open a DejaVu run, though DejaVu sets the same digits in a Latin text.
TEST(Fonts, SetEachScriptInItsFontAndKeepNeutralCharactersInTheRun) {
    const Case cases[] = {
        {"YOU WIN $ 12,000", {0}},
        {"Tiếng Việt: Tài Xỉu", {0}},
        {"骰寶 12 局", {1}},
        {"大 / 小", {1}},
        {"ไฮโล 12 สูง", {2}},
        {"Sic Bo 骰寶 ไฮโล", {0, 1, 2}},
        {"한국어 日本語", {1}},
    };
    front::Fonts fonts;
    for (const Case& c : cases) {
        std::vector<int> faces;
        std::string joined;
        for (const front::Fonts::Run& run : fonts.Runs(c.text)) {
            if (run.text != " ") faces.push_back(run.face);
            joined += run.text;
        }
        // Joined again, the runs must give the text back, with no character lost, doubled or
        // moved.
        EXPECT_EQ(joined, c.text);
        // A space between two scripts goes with the one before it.
        std::erase_if(faces, [&, last = -1](int face) mutable {
            const bool repeat = face == last;
            last = face;
            return repeat;
        });
        EXPECT_EQ(faces, c.faces) << c.text;
    }
}

TEST(Fonts, ShapeWithHarfBuzz) {
    // Without HarfBuzz the reported version stays at 0.
    int major = 0, minor = 0, patch = 0;
    TTF_GetHarfBuzzVersion(&major, &minor, &patch);
    EXPECT_GT(major, 0) << "SDL2_ttf without HarfBuzz cannot stack Thai's marks";
}

}  // namespace
