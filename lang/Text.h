// A text to show a player, kept as what it says rather than as its letters, so that it reads
// in whatever language is current when it is shown, and again after a change of language.
//
// Marking: Tr("ROLL"), TrIn("spot", "TOTAL") where one English text means two things, and
// TrN("{n} round", "{n} rounds", n) where a number is shown. xgettext finds these calls (and
// Mark for a text defined before it is shown), so the English texts are the message ids of
// the catalogs in po/. "{name}" in a text is a placeholder, filled with With(name, value);
// "[b]" and "[/b]" are the labels' bold markup and stay as they are in every language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lang {

class Text {
public:
    Text() = default;
    // Data shown as it is, in every language: a player's name, a seed, a number.
    Text(std::string plain) : plain_(std::move(plain)) {}  // NOLINT: data converts on purpose
    // Not from a literal: a literal shown to a player goes through Tr. The empty one is
    // nothing to translate.
    explicit Text(const char* plain) : plain_(plain) {}
    Text(const char (&)[1]) {}  // NOLINT: "" converts on purpose

    // The text in the current language.
    [[nodiscard]] std::string str() const { return Resolve(false); }
    // The text in English whatever the language: for the log and the command line.
    [[nodiscard]] std::string english() const { return Resolve(true); }
    [[nodiscard]] bool empty() const { return kind_ == Kind::Plain && plain_.empty(); }
    // Whether it reads differently in another language: some part of it comes from a
    // catalog or is a number.
    [[nodiscard]] bool localized() const;

    Text& With(std::string_view name, Text value) &;
    // On a temporary, the filled text itself, so that a chain of With leaves nothing dangling.
    Text With(std::string_view name, Text value) && {
        With(name, std::move(value));
        return std::move(*this);
    }
    // A whole number in the current language's digits and grouping ("12,000", "12.000").
    Text& WithNumber(std::string_view name, std::int64_t value) &;
    Text WithNumber(std::string_view name, std::int64_t value) && {
        WithNumber(name, value);
        return std::move(*this);
    }

    friend Text operator+(Text a, Text b);
    friend Text operator+(const char* a, Text b) { return Text(a) + std::move(b); }
    friend Text operator+(Text a, const char* b) { return std::move(a) + Text(b); }
    friend Text Tr(std::string_view id);
    friend Text TrIn(std::string_view context, std::string_view id);
    friend Text TrN(std::string_view id, std::string_view plural, std::int64_t n);
    friend Text Number(std::int64_t value);
    friend Text Money(std::int64_t amount);
    friend Text Compact(std::int64_t amount);

    friend bool operator==(const Text& a, const Text& b);

private:
    [[nodiscard]] std::string Resolve(bool english) const;

    enum class Kind { Plain, Message, Joined, Number, Money, Compact };
    struct Argument;

    Kind kind_ = Kind::Plain;
    std::string plain_;
    std::string context_;
    std::string id_;
    std::string plural_;
    bool hasPlural_ = false;
    std::int64_t count_ = 0;
    std::vector<Argument> arguments_;  // placeholders' values, or the joined parts (unnamed)
};

struct Text::Argument {
    std::string name;
    Text value;
};

// The catalog's translation of id. An id that is not a literal here is one marked where it
// was written (Mark), such as an English sentence a lower layer hands up.
[[nodiscard]] Text Tr(std::string_view id);
// The translation of id where it means what context says ("spot", "history").
[[nodiscard]] Text TrIn(std::string_view context, std::string_view id);
// The form of the translation for n, with "{n}" filled in as a number.
[[nodiscard]] Text TrN(std::string_view id, std::string_view plural, std::int64_t n);
// A number in the current language's digits and grouping.
[[nodiscard]] Text Number(std::int64_t value);
// An amount of chips with the table's currency mark: "$ 12,000".
[[nodiscard]] Text Money(std::int64_t amount);
// An amount in the shortest form the language has for it, as chips and stakes show it:
// "2K", "1.5M", "2萬", "1.5만".
[[nodiscard]] Text Compact(std::int64_t amount);

// Marks a text to translate where it is defined, for a table or a constant shown later
// through Tr (or TrIn with MarkIn's context).
[[nodiscard]] constexpr const char* Mark(const char* id) { return id; }
[[nodiscard]] constexpr const char* MarkIn(const char*, const char* id) { return id; }

// The pseudo-locale's form of an English text: every letter accented and the whole about
// 40% longer, placeholders and markup kept, so that what does not fit shows before a
// translator finds it.
[[nodiscard]] std::string PseudoText(std::string_view english);

// The text with each "{name}" replaced by its value; unknown names stay as they are.
[[nodiscard]] std::string Fill(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace lang
