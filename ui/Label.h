// A text label. The text may carry the bold markup "[b]" ... "[/b]" (an unclosed "[b]"
// runs to the end) and line breaks; the window draws the runs that Runs gives. A text set
// as a lang::Text is read again in the new language when the language changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/Language.h"
#include "lang/Text.h"
#include "ui/Color.h"
#include "ui/Widget.h"

namespace ui {

enum class Align { Left, Center, Right };

// Regular: DejaVu Sans. Chips: "1" to "5" each draw one chip of that kind, stacked.
// Dice: "1" to "6" each draw a die showing that face; other characters are gaps.
enum class Font { Regular, Chips, Dice };

struct TextRun {
    std::string text;
    bool bold = false;
    bool operator==(const TextRun&) const = default;
};

// The text split into runs of equal weight, markup removed.
[[nodiscard]] std::vector<TextRun> ParseMarkup(std::string_view text);

class Label : public Widget {
public:
    Color color = colors::White;
    float fontSize = 24;  // design-space pixels
    Align align = Align::Center;
    Font font = Font::Regular;

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::Label; }
    [[nodiscard]] const std::string& text() const {
        Refresh();
        return text_;
    }
    void SetText(std::string text) {
        text_ = std::move(text);
        source_ = {};
        ++revision_;
    }
    void SetText(const char* text) { SetText(std::string(text)); }
    void SetText(lang::Text text) {
        source_ = std::move(text);
        text_ = source_.str();
        language_ = lang::Revision();
        ++revision_;
    }
    // What the text says, as it was set; plain for a text set as a string.
    [[nodiscard]] const lang::Text& source() const { return source_; }
    // Counts every write of the text, also of an equal one, and every change of language
    // under a translated text, so a change can be noticed.
    [[nodiscard]] std::uint64_t revision() const {
        Refresh();
        return revision_;
    }
    [[nodiscard]] std::vector<TextRun> Runs() const { return ParseMarkup(text()); }

private:
    void Refresh() const {
        if (language_ == lang::Revision() || !source_.localized()) return;
        text_ = source_.str();
        language_ = lang::Revision();
        ++revision_;
    }

    mutable std::string text_;
    lang::Text source_;
    mutable std::uint64_t language_ = 0;
    mutable std::uint64_t revision_ = 0;
};

}  // namespace ui
