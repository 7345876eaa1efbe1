/*
 * Scans the text once from left to right, gathering characters and closing a run at each bold tag.
 */
#include "ui/Label.h"

namespace ui {

std::vector<TextRun> ParseMarkup(std::string_view text) {
    std::vector<TextRun> runs;
    bool bold = false;
    std::string current;
    auto flush = [&] {
        // Empty stretches make no run, but neighbours are not merged: "a[b][/b]c" gives two
        // regular runs, "a" and "c".
        if (!current.empty()) runs.push_back({std::move(current), bold});
        current.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with("[b]")) {
            flush();
            bold = true;
            i += 3;
        } else if (rest.starts_with("[/b]")) {
            flush();
            bold = false;
            i += 4;
        } else {
            current += text[i++];
        }
    }
    flush();
    return runs;
}

}  // namespace ui
