/*
 * Builds texts that stay unresolved until they are shown, and resolves them in the current
 * language. Tr, TrIn, TrN, Number, Money and Compact record what to say, With adds named values,
 * and + joins pieces. Resolve then looks the message up in the current catalog, falls back to its
 * English, and lets Fill put the values in. Since a Text keeps ids and counts instead of finished
 * words, the same object reads differently after a language change.
 */
#include "lang/Text.h"

#include <array>

#include "lang/Language.h"
#include "lang/Numbers.h"

namespace lang {
namespace {


// Accented forms of A to Z and a to z, each in DejaVu Sans.
constexpr std::array<std::string_view, 26> kUpper{"Å", "Ɓ", "Ç", "Đ", "É", "Ƒ", "Ĝ", "Ĥ", "Î", "Ĵ", "Ķ", "Ļ", "Ṁ",
                                                  "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ŧ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
constexpr std::array<std::string_view, 26> kLower{"å", "ƀ", "ç", "đ", "é", "ƒ", "ĝ", "ĥ", "î", "ĵ", "ķ", "ļ", "ṁ",
                                                  "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ŧ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};

}  // namespace

// Accents letters and lengthens the text but copies markup and placeholders whole, so Fill still
// finds its names afterwards. "Bet {n}" becomes "Ɓééŧ {n}·".
std::string PseudoText(std::string_view english) {
    std::string out;
    std::size_t letters = 0, added = 0;
    for (std::size_t i = 0; i < english.size();) {
        std::string_view rest = english.substr(i);
        std::size_t keep = 0;
        if (rest.starts_with("[b]")) keep = 3;
        if (rest.starts_with("[/b]")) keep = 4;
        // A brace that is never closed is kept as a single character, and the text after it is
        // accented as usual.
        if (rest.front() == '{') keep = rest.find('}') == std::string_view::npos ? 1 : rest.find('}') + 1;
        if (keep > 0) {
            out += rest.substr(0, keep);
            i += keep;
            continue;
        }
        const char c = rest.front();
        ++i;
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        // Bytes of UTF-8 sequences fall here too and are copied one by one, which leaves the
        // characters whole.
        if (!upper && !lower) {
            out += c;
            continue;
        }
        std::string_view accented = upper ? kUpper[static_cast<std::size_t>(c - 'A')] : kLower[static_cast<std::size_t>(c - 'a')];
        out += accented;
        ++letters;
        // Vowels twice: English grows by about two fifths, as translations do.
        if (std::string_view("AEIOUaeiou").find(c) != std::string_view::npos) {
            out += accented;
            ++added;
        }
    }
    // Pads until the additions reach two fifths of the letters, in whole numbers. "Bet" has 3
    // letters and 1 doubled vowel: 5 < 6 adds one dot, then 10 < 6 ends it.
    while (letters > 0 && added * 5 < letters * 2) {
        out += "·";
        ++added;
    }
    return out;
}

// Goes through the text once and never rescans what it inserted, so braces inside a value are
// shown as they are.
std::string Fill(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            std::size_t end = text.find('}', i);
            if (end != std::string_view::npos) {
                std::string_view name = text.substr(i + 1, end - i - 1);
                const std::string* value = nullptr;
                // The search does not stop at a match, so among equal names the last value wins.
                for (const auto& [key, filled] : values)
                    if (key == name) value = &filled;
                if (value != nullptr) {
                    out += *value;
                    i = end + 1;
                    continue;
                }
            }
        }
        // An unknown name gives up only its opening brace, and scanning goes on right behind it.
        // With n = 5, "{a {n}}" becomes "{a 5}".
        out += text[i++];
    }
    return out;
}

// The parts of a joined text and the arguments of a message are resolved by the same call with the
// same inEnglish, so one text never mixes the two modes.
std::string Text::Resolve(bool inEnglish) const {
    switch (kind_) {
        case Kind::Plain: return plain_;
        case Kind::Number: return inEnglish ? EnglishNumber(count_) : FormatNumber(count_);
        case Kind::Money: return inEnglish ? CurrencyMark() + EnglishNumber(count_) : FormatMoney(count_);
        case Kind::Compact: return inEnglish ? EnglishCompact(count_) : FormatCompact(count_);
        case Kind::Joined: {
            std::string out;
            for (const Argument& part : arguments_) out += part.value.Resolve(inEnglish);
            return out;
        }
        case Kind::Message: break;
    }
    const std::string& context = context_;
    // English picks its form by the count alone; this is also the fallback when the catalog has no
    // translation.
    std::string_view english = hasPlural_ && count_ != 1 ? plural_ : id_;
    std::string shown;
    if (inEnglish) {
        shown = english;
    } else if (Pseudo()) {
        // The pseudo-locale's catalog is used only to see whether the text is in it. One that is
        // missing stays unaccented and so stands out on screen.
        const bool marked = CurrentCatalog().Find(context, id_).has_value();
        shown = marked ? PseudoText(english) : std::string(english);
    } else if (hasPlural_) {
        shown = CurrentCatalog().FindPlural(context, id_, static_cast<std::uint64_t>(count_ < 0 ? -count_ : count_)).value_or(english);
    } else {
        shown = CurrentCatalog().Find(context, id_).value_or(english);
    }
    std::vector<std::pair<std::string, std::string>> values;
    // The count goes in first under "n", so an argument of that name added by the caller takes its
    // place in Fill.
    if (hasPlural_) values.emplace_back("n", inEnglish ? EnglishNumber(count_) : FormatNumber(count_));
    for (const Argument& argument : arguments_) values.emplace_back(argument.name, argument.value.Resolve(inEnglish));
    return values.empty() ? shown : Fill(shown, values);
}

bool operator==(const Text& a, const Text& b) {
    if (a.kind_ != b.kind_ || a.plain_ != b.plain_ || a.count_ != b.count_ || a.arguments_.size() != b.arguments_.size())
        return false;
    if (a.context_ != b.context_ || a.id_ != b.id_ || a.plural_ != b.plural_) return false;
    for (std::size_t i = 0; i < a.arguments_.size(); ++i) {
        if (a.arguments_[i].name != b.arguments_[i].name || !(a.arguments_[i].value == b.arguments_[i].value))
            return false;
    }
    return true;
}

// Tells whether the wording can depend on the language. Plain text cannot, and a joined text does
// as soon as one of its parts does.
bool Text::localized() const {
    if (kind_ != Kind::Plain && kind_ != Kind::Joined) return true;
    for (const Argument& argument : arguments_)
        if (argument.value.localized()) return true;
    return false;
}

Text& Text::With(std::string_view name, Text value) & {
    // Appends without looking for the name: giving it twice keeps both, and Fill uses the later
    // one.
    arguments_.push_back({std::string(name), std::move(value)});
    return *this;
}

Text& Text::WithNumber(std::string_view name, std::int64_t value) & {
    return With(name, Number(value));
}

// Joins without nesting: the parts of an already joined side are moved into the new list, so (a +
// b) + c holds three parts side by side. Two plain texts merge into one plain string, and an empty
// side is dropped.
Text operator+(Text a, Text b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    if (a.kind_ == Text::Kind::Plain && b.kind_ == Text::Kind::Plain) return Text(a.plain_ + b.plain_);
    Text joined;
    joined.kind_ = Text::Kind::Joined;
    for (Text* part : {&a, &b}) {
        if (part->kind_ == Text::Kind::Joined) {
            for (Text::Argument& inner : part->arguments_) joined.arguments_.push_back(std::move(inner));
        } else {
            joined.arguments_.push_back({std::string(), std::move(*part)});
        }
    }
    return joined;
}

Text Tr(std::string_view id) {
    Text text;
    text.kind_ = Text::Kind::Message;
    text.id_ = std::string(id);
    return text;
}

Text TrIn(std::string_view context, std::string_view id) {
    Text text = Tr(id);
    text.context_ = std::string(context);
    return text;
}

// n serves twice: it selects the form and is the value shown for "{n}".
Text TrN(std::string_view id, std::string_view plural, std::int64_t n) {
    Text text = Tr(id);
    text.plural_ = std::string(plural);
    text.hasPlural_ = true;
    text.count_ = n;
    return text;
}

Text Number(std::int64_t value) {
    Text text;
    text.kind_ = Text::Kind::Number;
    text.count_ = value;
    return text;
}

// Shares the count field with Number; the kind alone decides how Resolve writes it.
Text Money(std::int64_t amount) {
    Text text = Number(amount);
    text.kind_ = Text::Kind::Money;
    return text;
}

Text Compact(std::int64_t amount) {
    Text text = Number(amount);
    text.kind_ = Text::Kind::Compact;
    return text;
}

}  // namespace lang
