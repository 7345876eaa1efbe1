// The plural rule of a catalog: the C expression of its "Plural-Forms" header, such as
// "(n != 1)" or "n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2",
// evaluated for a count n to the index of the form to show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lang {

class PluralRule {
public:
    // "plural=0" for languages with one form; what English uses when a catalog says nothing.
    PluralRule();
    // The rule a "Plural-Forms" value (or the whole header) states, or none when it cannot be read.
    [[nodiscard]] static std::optional<PluralRule> FromHeader(std::string_view header);
    // nplurals=2; plural=(n != 1)
    [[nodiscard]] static PluralRule Germanic();

    [[nodiscard]] int forms() const { return forms_; }
    // The form for n, from 0 to forms() - 1 (an expression that says more reads as 0).
    [[nodiscard]] int FormFor(std::uint64_t n) const;

    struct Node;

private:
    int forms_ = 1;
    std::shared_ptr<const Node> expression_;
};

}  // namespace lang
