/*
 * Checks that a screen row holds nothing but a web address, then opens it in the browser while a
 * window-modal dialog stays on the view. ShowUploadAttDlg drops the request when UploadPageAddress
 * refuses the row; otherwise the dialog's first show event opens the page. Accepting marks a reply
 * as pending and sends a line feed, while rejecting leaves the session untouched.
 */
#include "bbs/write/UploadAttDlg.h"

#include "session/core/LinkOpen.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"
#include "web/UpdateCheck.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

CUploadAttDlg::CUploadAttDlg(std::string address, QWidget* parent)
    : QDialog(parent), m_address(std::move(address)) {
    setWindowTitle(U("上传附件"));
    auto* layout = new QVBoxLayout(this);
    auto* page = new QLabel(QString::fromStdString(m_address), this);
    page->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(this);
    SetControlId(buttons->addButton(U("上传完毕(&O)"), QDialogButtonBox::AcceptRole), 1);
    SetControlId(buttons->addButton(U("取消(&C)"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TranslateDialog(this, kDialogId);
}

void CUploadAttDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the flag keeps the page from
    // opening twice.
    if (m_opened) return;
    m_opened = true;
    OpenUrlInIE(m_address);
}

std::optional<std::string> UploadPageAddress(std::string_view rowText) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (!rowText.empty() && blank(rowText.front())) rowText.remove_prefix(1);
    while (!rowText.empty() && blank(rowText.back())) rowText.remove_suffix(1);
    // Blanks were trimmed from the ends only, so a space inside the row, a control byte or a
    // double-byte character refuses the whole row. Passing also makes the Latin-1 conversion below
    // exact.
    const bool plain = std::all_of(rowText.begin(), rowText.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
    if (!plain || !IsWebAddress(rowText)) return std::nullopt;
    const QUrl url(QString::fromLatin1(rowText.data(), static_cast<int>(rowText.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return std::string(rowText);
}

void ShowUploadAttDlg(CVexalView* view, const std::string& rowText) {
    const std::optional<std::string> address = UploadPageAddress(rowText);
    // An open dialog is a child of the view, so a second request finds it and does nothing;
    // deletion on close lets a later request through.
    if (!address || view->findChild<CUploadAttDlg*>()) return;
    auto* dialog = new CUploadAttDlg(*address, view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CVexalView> owner(view);
    QObject::connect(dialog, &QDialog::accepted, view, [owner] {
        if (!owner) return;
        owner->Session().m_replyPending = 1;
        owner->SendProgramText("\n");
    });
    dialog->open();
}
