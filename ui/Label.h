// A text label. The text may carry the bold markup "[b]" ... "[/b]" (an unclosed "[b]"
// runs to the end) and line breaks; the window draws the runs that Runs gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    [[nodiscard]] const std::string& text() const { return text_; }
    void SetText(std::string text) {
        text_ = std::move(text);
        ++revision_;
    }
    // Counts every write of the text, also of an equal one, so a change can be noticed.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    [[nodiscard]] std::vector<TextRun> Runs() const { return ParseMarkup(text_); }

private:
    std::string text_;
    std::uint64_t revision_ = 0;
};

}  // namespace ui
