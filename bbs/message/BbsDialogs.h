// Shared pieces of the BBS dialogs: message boxes that tests can answer without a window.
#pragma once

#include "settings/LangPackUi.h"

#include <functional>
#include <string>

class QWidget;

// A dialog control with its control id, for the language packs.
template <class W>
W* Named(W* widget, int id) {
    SetControlId(widget, id);
    return widget;
}

enum class BbsBoxIcon { Stop, Exclamation, Question };
// A modal box with the text and caption (UTF-8); Question boxes ask Yes/No and answer true
// for Yes, the others answer true.
bool BbsMessageBox(QWidget* parent, const std::string& utf8Text, const std::string& utf8Caption,
                   BbsBoxIcon icon);
// Tests answer the boxes through this; it receives the text and returns the answer.
extern std::function<bool(const std::string& utf8Text)> g_bbsMessageBoxHook;
