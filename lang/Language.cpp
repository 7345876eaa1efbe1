/*
 * Turns locale names into one of a fixed set of language codes, and keeps the language in use with
 * its catalog. Choose and FromEnvironment try their sources in order and leave the reading of
 * names to Match, so the code they return can go straight to Use. Use swaps language and catalog
 * in the one State behind Now() and moves the revision on, which tells holders of resolved text
 * that it is stale. The codes returned view string literals, so they outlive the names they were
 * matched from.
 */
#include "lang/Language.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace lang {
namespace {

constexpr std::array<Language, 10> kLanguages{{
    {"en", "English", "en"},
    {"zh_Hant", "繁體中文", "zh-Hant"},
    {"zh_Hans", "简体中文", "zh-Hans"},
    {"vi", "Tiếng Việt", "vi"},
    {"th", "ไทย", "th"},
    {"ko", "한국어", "ko"},
    {"ja", "日本語", "ja"},
    {"id", "Bahasa Indonesia", "id"},
    {"es", "Español", "es"},
    {"pt_BR", "Português (Brasil)", "pt-BR"},
}};
// Kept out of kLanguages, so Languages() and NextAfter never offer it; Use has to compare with
// kPseudo to reach it.
constexpr Language kPseudoLanguage{kPseudo, "Ƥşéûđô", "en-XA"};

struct State {
    // Points into kLanguages or at kPseudoLanguage and is never null, so Use and Pseudo() can
    // compare addresses.
    const Language* language = &kLanguages[0];
    Catalog catalog;
    std::uint64_t revision = 1;
};

State& Now() {
    static State state;
    return state;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsInvariant(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("C@");
}

}  // namespace

std::span<const Language> Languages() {
    return kLanguages;
}

std::optional<std::string_view> Match(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (IsInvariant(locale)) return std::nullopt;
    // language, then a script (four letters) or a region, in either spelling.
    std::vector<std::string> parts;
    // With <= a name that ends in a separator still yields its last, empty part; the loop ends
    // once start is past the size.
    for (std::size_t start = 0; start <= locale.size();) {
        std::size_t end = locale.find_first_of("_-", start);
        if (end == std::string_view::npos) end = locale.size();
        parts.push_back(Lower(locale.substr(start, end - start)));
        start = end + 1;
    }
    if (parts.empty() || parts[0].empty()) return std::nullopt;
    const std::string& language = parts[0];
    auto has = [&](std::string_view part) {
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i] == part) return true;
        return false;
    };
    if (language == "zh") {
        if (has("hant") || has("tw") || has("hk") || has("mo")) return "zh_Hant";
        return "zh_Hans";
    }
    if (language == "pt") return "pt_BR";
    if (language == "in") return "id";  // Java's and older systems' code for Indonesian
    if (language == "pseudo" || (language == "en" && has("xa"))) return kPseudo;
    // A part is lower case and has no separator, so "zh_Hant" or "pt_BR" could never match here;
    // that is why zh and pt are settled above. "en_GB" arrives as "en" and matches.
    for (const Language& known : kLanguages)
        if (known.code == language) return known.code;
    return std::nullopt;
}

std::optional<std::string_view> MatchFirst(const std::vector<std::string>& preferred) {
    for (const std::string& name : preferred)
        if (std::optional<std::string_view> found = Match(name)) return found;
    return std::nullopt;
}

std::string_view FromEnvironment() {
    std::string_view locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=es_ES
        // gives English.
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    if (IsInvariant(locale.substr(0, locale.find_first_of(".@")))) return "en";
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
        std::vector<std::string> names;
        for (std::string_view rest = list; !rest.empty();) {
            std::size_t end = rest.find(':');
            // Empty entries are dropped. In "de:es", "de" matches nothing here and "es" is taken.
            if (end != 0) names.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        if (std::optional<std::string_view> found = MatchFirst(names)) return *found;
    }
    return Match(locale).value_or("en");
}

std::string_view Choose(const std::optional<std::string>& flag, const std::optional<std::string>& kept,
                        const std::vector<std::string>& preferred) {
    for (const std::optional<std::string>& named : {flag, kept}) {
        if (!named) continue;
        if (std::optional<std::string_view> found = Match(*named)) return *found;
    }
    if (std::optional<std::string_view> found = MatchFirst(preferred)) return *found;
    return FromEnvironment();
}

std::string_view NextAfter(std::string_view code) {
    // The remainder wraps from pt_BR to en; a code outside the table, such as the pseudo-locale's,
    // leads to en too.
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (kLanguages[i].code == code) return kLanguages[(i + 1) % kLanguages.size()].code;
    return kLanguages[0].code;
}

bool Use(std::string_view code) {
    State& state = Now();
    const Language* chosen = code == kPseudo ? &kPseudoLanguage : nullptr;
    for (const Language& known : kLanguages)
        if (known.code == code) chosen = &known;
    const bool found = chosen != nullptr;
    if (!found) chosen = &kLanguages[0];
    // Choosing the current language again keeps catalog and revision, so no label resolves anew
    // for nothing.
    if (chosen == state.language) return found;
    state.language = chosen;
    // Emptied first, so a language without embedded bytes, or with bytes FromMo refuses, falls
    // back to English instead of keeping the previous language's texts.
    state.catalog = Catalog();
    if (std::optional<std::string_view> bytes = EmbeddedCatalog(chosen->code)) {
        if (std::optional<Catalog> catalog = Catalog::FromMo(std::string(*bytes))) state.catalog = std::move(*catalog);
    }
    ++state.revision;
    return found;
}

std::string_view Current() {
    return Now().language->code;
}

const Language& CurrentLanguage() {
    return *Now().language;
}

bool Pseudo() {
    return Now().language == &kPseudoLanguage;
}

const Catalog& CurrentCatalog() {
    return Now().catalog;
}

std::uint64_t Revision() {
    return Now().revision;
}

void Touch() {
    ++Now().revision;
}

}  // namespace lang
