// One language's translations, read from GNU gettext's compiled form (a .mo file as msgfmt
// writes it): the original texts, each with its context and plural if it has them, and the
// translated forms, looked up by context and text. The texts handed out point into the
// catalog, which keeps the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/PluralRule.h"

namespace lang {

class Catalog {
public:
    // A catalog with no translations: every text reads as it is given (English).
    Catalog() = default;
    // The catalog in these bytes, or none when they are not a .mo file.
    [[nodiscard]] static std::optional<Catalog> FromMo(std::string bytes);

    // The translation of id in context (empty for none), or none when the catalog has none.
    [[nodiscard]] std::optional<std::string_view> Find(std::string_view context, std::string_view id) const;
    // The form for n of the translation of id, or none.
    [[nodiscard]] std::optional<std::string_view> FindPlural(std::string_view context, std::string_view id,
                                                             std::uint64_t n) const;

    struct Entry {
        std::string_view context;
        std::string_view id;
        std::string_view plural;              // empty when the text has none
        std::vector<std::string_view> forms;  // one without a plural
    };
    // Every translated entry, the header left out; for the checks of a catalog.
    [[nodiscard]] std::vector<Entry> Entries() const;

    [[nodiscard]] const PluralRule& pluralRule() const { return rule_; }
    // The header's "Language:" value, or empty.
    [[nodiscard]] std::string_view language() const { return language_; }

private:
    struct Span {
        std::size_t offset = 0, length = 0;
    };
    struct Found {
        Span original;     // context, EOT, id, NUL and plural
        Span translation;  // the forms, NUL between them
    };
    [[nodiscard]] std::string_view View(Span span) const { return std::string_view(bytes_).substr(span.offset, span.length); }
    [[nodiscard]] const Found* Lookup(std::string_view context, std::string_view id) const;

    std::string bytes_;
    std::vector<Found> entries_;
    std::unordered_map<std::string, std::size_t> byKey_;  // context EOT id, to an entry
    PluralRule rule_ = PluralRule::Germanic();
    std::string language_;
};

}  // namespace lang
