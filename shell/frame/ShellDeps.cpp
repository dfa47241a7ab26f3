/*
 * Passes dialog translation and control ids on to the language pack code and shows the shell's
 * message boxes. Both box functions record their text before anything else, so a test that sets
 * g_messageBoxAnswer can read it though no window opens.
 */
#include "shell/frame/ShellDeps.h"

#include "settings/LangPackUi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

int* g_messageBoxAnswer = nullptr;
ShellHooks g_shellHooks;
std::string g_lastMessageBoxText;
std::vector<std::string>* g_messageBoxLog = nullptr;

void ShellTranslateDialog(QWidget* dialog, int dialogId) { TranslateDialog(dialog, dialogId); }

void ShellControlId(QWidget* control, int id) {
    control->setObjectName(QStringLiteral("ctl%1").arg(id));
    SetControlId(control, id);
}

int ShellMessageBox(QWidget* parent, const char* utf8Text, const char* utf8Caption,
                    bool yesNoQuestion) {
    g_lastMessageBoxText = utf8Text ? utf8Text : "";
    if (g_messageBoxLog) g_messageBoxLog->push_back(g_lastMessageBoxText);
    // The int is read afresh at each call, so a test may change it between boxes, and it must live
    // as long as the pointer is set.
    if (g_messageBoxAnswer) return *g_messageBoxAnswer;
    const QString caption = utf8Caption ? QString::fromUtf8(utf8Caption) : QStringLiteral("Vexal");
    const QString text = QString::fromUtf8(utf8Text ? utf8Text : "");
    // Any result but Yes, closing the box included, comes back as IDNO.
    if (yesNoQuestion)
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes
                   ? IDYES
                   : IDNO;
    QMessageBox::information(parent, caption, text);
    return 1;
}

void ShellErrorBox(QWidget* parent, const char* utf8Text, const char* utf8Caption) {
    g_lastMessageBoxText = utf8Text ? utf8Text : "";
    // There is no button to report, so a set pointer is enough and its value is not read.
    if (g_messageBoxAnswer) return;
    QMessageBox::critical(parent, QString::fromUtf8(utf8Caption ? utf8Caption : "Vexal"),
                          QString::fromUtf8(utf8Text ? utf8Text : ""));
}
