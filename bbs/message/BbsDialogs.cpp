/*
 * Shows a modal message box, or lets the installed hook answer in its place.
 */
#include "bbs/message/BbsDialogs.h"

#include <QMessageBox>

std::function<bool(const std::string&)> g_bbsMessageBoxHook;

bool BbsMessageBox(QWidget* parent, const std::string& utf8Text, const std::string& utf8Caption,
                   BbsBoxIcon icon) {
    // The hook comes before any widget is made; parent, caption and icon do not reach it, and its
    // answer counts for every icon.
    if (g_bbsMessageBoxHook) return g_bbsMessageBoxHook(utf8Text);
    const QString text = QString::fromUtf8(utf8Text.c_str());
    const QString caption = QString::fromUtf8(utf8Caption.c_str());
    switch (icon) {
    case BbsBoxIcon::Question:
        // Closing the box without choosing Yes counts as No.
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    case BbsBoxIcon::Stop: QMessageBox::critical(parent, caption, text); return true;
    case BbsBoxIcon::Exclamation: QMessageBox::warning(parent, caption, text); return true;
    }
    return true;
}
