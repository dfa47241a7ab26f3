// Dialogs below the settings layer (the SSH account dialog) are put into the active language
// by the language packs, which sit above them: the packs install their translator here at start,
// and until then a dialog keeps its built-in texts.
#pragma once

class QObject;
class QWidget;

// The control id of a dialog's child window (0: none): what a language pack's texts are keyed
// by. Kept on the control itself as a property.
void SetControlId(QObject* control, int id);
int ControlId(const QObject* control);
// The control with its id set, so that a dialog's children are made in one expression.
template <class Control>
Control* WithControlId(Control* control, int id) {
    SetControlId(control, id);
    return control;
}

using DialogTranslator = void (*)(QWidget* dialog, int dialogId);

void SetDialogTranslator(DialogTranslator translator);
// Translates the dialog with the installed translator; nothing when none is installed.
void TranslateLowerDialog(QWidget* dialog, int dialogId);
