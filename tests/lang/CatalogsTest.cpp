// The catalogs built into the game against the template: every language has every entry,
// each translation keeps its placeholders and markup, plurals have the forms the language's
// rule names, and no English is left where a language has words of its own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "lang/Catalog.h"
#include "lang/Language.h"

namespace {

// Every template entry, its English as its translation: what a complete catalog holds.
lang::Catalog Template() {
    std::optional<lang::Catalog> catalog = lang::Catalog::FromMo(std::string(lang::EmbeddedCatalog(lang::kPseudo).value_or("")));
    return catalog.value_or(lang::Catalog());
}

// The placeholders and markup of a text, which a translation must keep as they are.
std::multiset<std::string> Fixed(std::string_view text) {
    static const std::regex kFixed(R"(\{[a-z_]+\}|\[/?b\]|\n)");
    std::multiset<std::string> out;
    std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), kFixed); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// Latin letters outside placeholders and markup, for the languages written in other scripts.
bool HasLatinWords(std::string_view text) {
    // Names that stay as they are: a hash, a character set, the command line, a key's label.
    static const std::regex kFixed(R"(\{[a-z_]+\}|\[/?b\]|SHA-256|ASCII|sicbo --verify|Esc\b)");
    std::string bare = std::regex_replace(std::string(text), kFixed, "");
    static const std::regex kWord("[A-Za-z]{2,}");
    return std::regex_search(bare, kWord);
}

std::string Key(std::string_view context, std::string_view id) {
    return std::string(context) + "\x04" + std::string(id);
}

TEST(Catalogs, EveryLanguageTranslatesEveryTemplateEntryKeepingItsPlaceholders) {
    const lang::Catalog english = Template();
    const std::vector<lang::Catalog::Entry> entries = english.Entries();
    ASSERT_GT(entries.size(), 0u);
    for (const lang::Language& language : lang::Languages()) {
        if (language.code == "en") continue;
        std::optional<std::string_view> bytes = lang::EmbeddedCatalog(language.code);
        ASSERT_TRUE(bytes) << language.code << " has no catalog in po/LINGUAS";
        std::optional<lang::Catalog> catalog = lang::Catalog::FromMo(std::string(*bytes));
        ASSERT_TRUE(catalog) << language.code;
        std::map<std::string, lang::Catalog::Entry> translated;
        for (lang::Catalog::Entry& entry : catalog->Entries()) translated[Key(entry.context, entry.id)] = entry;
        // Where a Latin-script market plays the game under its own name, the name stays.
        static const std::regex kWord("[A-Za-z]{3,}");
        static const std::regex kPlaceholder(R"(\{[a-z_]+\})");
        const bool otherScript = language.code.starts_with("zh") || language.code == "ja" ||
                                 language.code == "ko" || language.code == "th";
        for (const lang::Catalog::Entry& entry : entries) {
            auto found = translated.find(Key(entry.context, entry.id));
            ASSERT_NE(found, translated.end()) << language.code << " lacks \"" << entry.id << "\"";
            const std::size_t forms = entry.plural.empty() ? 1 : static_cast<std::size_t>(catalog->pluralRule().forms());
            ASSERT_EQ(found->second.forms.size(), forms) << language.code << ": " << entry.id;
            for (std::string_view form : found->second.forms) {
                EXPECT_EQ(Fixed(form), Fixed(entry.id)) << language.code << ": \"" << entry.id << "\" -> \"" << form << "\"";
                if (otherScript) {
                    EXPECT_FALSE(HasLatinWords(form)) << language.code << ": \"" << form << "\"";
                } else if (std::regex_search(std::regex_replace(std::string(entry.id), kPlaceholder, ""), kWord) &&
                           entry.id != "SIC BO") {
                    EXPECT_NE(form, entry.id) << language.code << " leaves \"" << entry.id << "\" in English";
                }
            }
        }
    }
}

}  // namespace
