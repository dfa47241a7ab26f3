// The account dialog of the session's SSH log-in. It runs in the program's own event loop, so
// network handlers never run inside a dialog of theirs and the view may close while it is up.
#include "session/view/VexalView.h"
#include "session/view/UserPassDlg.h"

#include <QMessageBox>

void CVexalView::AskForAccount(const std::string& user, const std::string& password, int askState) {
    DismissAccountDialog();
    auto* dlg = new CUserPassDlg(user, password, askState, this);
    m_accountDlg = dlg;
    connect(dlg, &QDialog::finished, this,
            [this, dlg](int result) { OnAccountDialogDone(dlg, result); });
    // A box this view put up (a host key not kept) is read first: the dialog opens once it is
    // closed, rather than over it.
    for (QMessageBox* box : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible()) continue;
        connect(
            box, &QDialog::finished, dlg, [dlg] { dlg->open(); }, Qt::QueuedConnection);
        return;
    }
    dlg->open();
}

// The answer goes to what asked: the start, or the plink prompt that waits.
void CVexalView::OnAccountDialogDone(CUserPassDlg* dlg, int result) {
    if (dlg != m_accountDlg) return;
    m_accountDlg = nullptr;
    dlg->deleteLater();
    const int answer = dlg->Abandoned()              ? CPlinkLogin::AskAbandoned
                       : result == QDialog::Accepted ? CPlinkLogin::AskUseTexts
                                                     : CPlinkLogin::AskCancelled;
    m_session->Ssh().Answered(answer, dlg->User(), dlg->Password(), dlg->AskState());
}

// A dialog whose question no longer stands (plink ended, a new start, the view going) goes
// without an answer.
void CVexalView::DismissAccountDialog() {
    CUserPassDlg* dlg = m_accountDlg;
    if (!dlg) return;
    m_accountDlg = nullptr;
    dlg->hide();
    dlg->deleteLater();
}
