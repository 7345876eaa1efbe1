/*
 * Checks how the game chooses its language: from a locale name or tag, from a list of preferences,
 * and from the environment variables gettext reads. Match and MatchFirst give nothing when no
 * catalog fits, while FromEnvironment falls back to English. The current language, its revision
 * and the environment belong to the whole process, so the tests that touch them set a known state
 * first.
 */
#include "lang/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Case {
    const char* locale;
    const char* language;  // "" for none
};

const Case kCases[] = {
    {"zh_TW.UTF-8", "zh_Hant"}, {"zh_HK", "zh_Hant"}, {"zh-Hant", "zh_Hant"}, {"zh-Hant-SG", "zh_Hant"},
    {"zh_MO.UTF-8@euro", "zh_Hant"}, {"zh_CN.UTF-8", "zh_Hans"}, {"zh", "zh_Hans"}, {"zh-SG", "zh_Hans"},
    {"zh-Hans-HK", "zh_Hant"},  // a region of traditional script reads traditional: both are read
    {"pt", "pt_BR"}, {"pt_PT.UTF-8", "pt_BR"}, {"pt-BR", "pt_BR"}, {"es_MX", "es"}, {"es-419", "es"},
    {"en_GB.UTF-8", "en"}, {"vi_VN", "vi"}, {"th_TH.UTF-8", "th"}, {"ko-KR", "ko"}, {"ja_JP.eucJP", "ja"},
    {"id_ID", "id"}, {"in", "id"}, {"VI", "vi"}, {"pseudo", "pseudo"}, {"en-XA", "pseudo"},
    {"C", ""}, {"POSIX", ""}, {"C.UTF-8", ""}, {"", ""}, {"fr_FR.UTF-8", ""}, {"de", ""},
};

TEST(Language, MatchesLocalesAndTagsToACatalogByParent) {
    for (const Case& c : kCases) {
        std::optional<std::string_view> found = lang::Match(c.locale);
        EXPECT_EQ(std::string(found.value_or("")), c.language) << c.locale;
    }
}

TEST(Language, TakesTheFirstPreferredLanguageItHas) {
    // French has no catalog under either name, so Thai is the first that fits and English is not
    // reached.
    EXPECT_EQ(lang::MatchFirst({"fr-FR", "fr", "th", "en"}), "th");
    EXPECT_EQ(lang::MatchFirst({"de"}), std::nullopt);
}

// Gives one case an environment of its own and puts the old one back when it goes out of scope.
// Two must not overlap in a way that lets the first end while the second is in use.
class Environment {
public:
    explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            // The value is copied because getenv's pointer may not survive the unsetenv below. An
            // unset variable is kept as nullopt, apart from an empty one, so that the destructor
            // unsets it again.
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            // All four are cleared first, or an LC_ALL from the machine running the tests would
            // outrank a case's LANG.
            unsetenv(name);
        }
        for (auto [name, value] : values) setenv(name, value, 1);
    }
    ~Environment() {
        for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(Language, FollowsTheEnvironmentAsGettextReadsIt) {
    struct EnvironmentCase {
        std::initializer_list<std::pair<const char*, const char*>> values;
        const char* language;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. LANGUAGE is a list tried in order: in
    // fr:zh_TW:en French has no catalog, so zh_TW decides and gives zh_Hant.
    const EnvironmentCase cases[] = {
        {{}, "en"},
        {{{"LANG", "vi_VN.UTF-8"}}, "vi"},
        {{{"LANG", "vi_VN.UTF-8"}, {"LC_MESSAGES", "th_TH.UTF-8"}}, "th"},
        {{{"LC_MESSAGES", "th_TH.UTF-8"}, {"LC_ALL", "ko_KR.UTF-8"}}, "ko"},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:zh_TW:en"}}, "zh_Hant"},
        // Under the C locale gettext ignores LANGUAGE, and so does the game.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"},
    };
    for (const EnvironmentCase& c : cases) {
        Environment environment(c.values);
        EXPECT_EQ(lang::FromEnvironment(), c.language);
    }
}

TEST(Language, AChangeMovesTheRevisionOn) {
    lang::Use("en");
    const std::uint64_t before = lang::Revision();
    EXPECT_TRUE(lang::Use("pseudo"));
    EXPECT_TRUE(lang::Pseudo());
    EXPECT_GT(lang::Revision(), before);
    // An unknown code returns false but still takes effect: the language goes from pseudo back to
    // English.
    EXPECT_FALSE(lang::Use("xx"));
    EXPECT_EQ(lang::Current(), "en");
}

TEST(Language, NamesEachLanguageInItself) {
    ASSERT_EQ(lang::Languages().size(), 10u);
    EXPECT_EQ(lang::Languages()[0].code, "en");
    for (const lang::Language& language : lang::Languages()) EXPECT_FALSE(language.name.empty()) << language.code;
}

}  // namespace
