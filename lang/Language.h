// The language the table speaks: one of the languages its catalogs hold, chosen from the
// system's locale, the browser's list, the settings or --lang, and changed at any time.
// Texts shown through lang::Text read the change at once: each language change moves
// Revision() on, and a label whose text was resolved before resolves it again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/Catalog.h"

namespace lang {

struct Language {
    std::string_view code;  // "zh_Hant", the catalog's name under po/
    std::string_view name;  // in the language itself, as OPTIONS lists it
    std::string_view tag;   // BCP 47, for the page's lang attribute and the number formats
};

// English first, then the catalogs' languages in the order OPTIONS steps through them.
[[nodiscard]] std::span<const Language> Languages();
// The pseudo-locale: English made longer and accented, to find what a translation breaks.
inline constexpr std::string_view kPseudo = "pseudo";

// The language a locale name or language tag means, or none: "zh_TW.UTF-8" and "zh-HK" are
// zh_Hant, "zh" and "zh_CN" zh_Hans, "pt" and "pt_PT" pt_BR, "es_MX" es, "en_GB" en.
[[nodiscard]] std::optional<std::string_view> Match(std::string_view locale);
// The first of the preferred names (navigator.languages, or LANGUAGE's list) that matches.
[[nodiscard]] std::optional<std::string_view> MatchFirst(const std::vector<std::string>& preferred);
// As gettext reads the environment: LANGUAGE's list (unless the locale is C or POSIX), then
// LC_ALL, LC_MESSAGES and LANG; English when nothing matches.
[[nodiscard]] std::string_view FromEnvironment();

// The language to start in: the one --lang names, else the one kept in the settings, else
// the system's (the preferred names, else the environment); a name that matches none is
// passed over.
[[nodiscard]] std::string_view Choose(const std::optional<std::string>& flag, const std::optional<std::string>& kept,
                                      const std::vector<std::string>& preferred);
// The language after this one in the order OPTIONS steps through them.
[[nodiscard]] std::string_view NextAfter(std::string_view code);
// The settings key of the player's choice.
inline constexpr const char* kLanguageKey = "Language";

// Switches the language; false (and English) for a code that is not one.
bool Use(std::string_view code);
[[nodiscard]] std::string_view Current();
[[nodiscard]] const Language& CurrentLanguage();
[[nodiscard]] bool Pseudo();
[[nodiscard]] const Catalog& CurrentCatalog();
// Moves on with every change of language (and of the currency mark).
[[nodiscard]] std::uint64_t Revision();
void Touch();

// The compiled catalog of a language, as the build embedded it; none for English. The
// pseudo-locale's is the template.
[[nodiscard]] std::optional<std::string_view> EmbeddedCatalog(std::string_view code);

}  // namespace lang
