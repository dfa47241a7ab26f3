/*
 * Routes dialog translation through one replaceable function pointer, and stores numeric control
 * ids as a dynamic property on the QObject itself.
 */
#include "session/core/DialogText.h"

#include <QObject>
#include <QVariant>

namespace {
const char* const kControlIdProperty = "vexalCtrlId";
DialogTranslator g_dialogTranslator = nullptr;
}  // namespace

void SetDialogTranslator(DialogTranslator translator) { g_dialogTranslator = translator; }

void TranslateLowerDialog(QWidget* dialog, int dialogId) {
    // With no translator set, the dialog stays as built.
    if (g_dialogTranslator) g_dialogTranslator(dialog, dialogId);
}

void SetControlId(QObject* control, int id) { control->setProperty(kControlIdProperty, id); }

// An object without the property yields 0, so id 0 looks like none.
int ControlId(const QObject* control) { return control->property(kControlIdProperty).toInt(); }
