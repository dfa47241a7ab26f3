/*
 * Collects a new post's title and options in a modal dialog and turns the post command into keys
 * for the host. PostArticle picks one of three paths from the view's page state: the dialog, the
 * open article editor, or step keys. On the dialog path, accept() checks the title first, and
 * Options() is read only after exec() returns Accepted.
 */
#include "bbs/PostDlg.h"

#include "bbs/EditDlg.h"
#include "bbs/ViewStatus.h"
#include "session/core/Charset.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

CPostDlg::CPostDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(U("文章标题"));
    auto* form = new QFormLayout(this);
    m_title = new QLineEdit(this);
    SetControlId(m_title, 1014);
    m_quoteMode = new QComboBox(this);
    SetControlId(m_quoteMode, 1233);
    for (const char* mode : {"S-部分正文", "Y-全部正文(加冒号)", "R-全部正文(无冒号)", "A-正文+签名档", "N-不引用"})
        m_quoteMode->addItem(U(mode));
    m_signature = new QComboBox(this);
    SetControlId(m_signature, 1232);
    // The position in this list is the value Options() hands on: 0 is random and " 3" gives 3, so
    // reordering the items changes the signature chosen.
    for (const char* sig : {"随机", " 1", " 2", " 3", " 4", " 5"}) m_signature->addItem(U(sig));
    m_canReply = new QCheckBox(U("可以回复"), this);
    SetControlId(m_canReply, 1201);
    m_canReply->setChecked(true);
    form->addRow(U("标 题："), m_title);
    form->addRow(U("引言："), m_quoteMode);
    form->addRow(U("签名档："), m_signature);
    form->addRow(QString(), m_canReply);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPostDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPostDlg::reject);
    form->addRow(buttons);
    TranslateDialog(this, kDialogId);
    m_title->setFocus();
}

PostOptions CPostDlg::Options() const
{
    PostOptions options;
    options.title = QStringToGbk(m_title->text());
    options.signature = m_signature->currentIndex();
    options.canReply = m_canReply->isChecked();
    return options;
}

// Length is counted after conversion to GBK, where a Chinese character takes two bytes: 22 of them
// (44 bytes) pass, 23 (46 bytes) keep the dialog open.
void CPostDlg::accept()
{
    // The host's title line holds 45 bytes; a longer title stays here to be shortened.
    if (QStringToGbk(m_title->text()).size() > static_cast<std::size_t>(kMaxTitleBytes)) {
        QMessageBox::information(this, windowTitle(), U("标题最多 %1 个字符").arg(kMaxTitleBytes));
        m_title->setFocus();
        return;
    }
    QDialog::accept();
}

void PostArticle(CVexalView& view, QWidget* parent)
{
    const int state = view.PageState(), subState = view.m_status.SubState();
    const int siteType = view.m_site.m_siteType;
    if (state == PageList && subState == SubBoardArticles) {
        CPostDlg dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return;
        const PostOptions options = dialog.Options();
        // accept() lets an empty title through, so OK without a title ends here with nothing sent.
        if (!options.title.empty()) SendReplyKeys(view, NewPostKeys(siteType, options));
        return;
    }
    if (state == PageEditor && view.m_editDlgShown) {
        // The cast gives null for a null pointer or another widget type, and control then falls
        // through to the step keys below.
        if (auto* editor = qobject_cast<CEditDlg*>(view.m_editDlg)) {
            editor->Publish();
            return;
        }
    }
    SendReplyKeys(view, PostStepKeys(state, subState, siteType));
}
