/*
 * Holds one process-wide pointer, null until Install sets it, and never deletes it.
 */
#include "ui/Clipboard.h"

namespace ui {
namespace {
Clipboard* g_clipboard = nullptr;
}  // namespace

void Clipboard::Install(Clipboard* clipboard) {
    g_clipboard = clipboard;
}

Clipboard* Clipboard::installed() {
    return g_clipboard;
}

}  // namespace ui
