/*
 * Builds a modal-style prompt for a user name and password, prefilled from GBK strings and read
 * back as GBK. The constructor wires both edits to one check that decides whether OK can be
 * pressed. Cancel and the abandon button both end in a rejected dialog, so a caller tells them
 * apart by the ask state, not by the result of exec.
 */
#include "session/view/UserPassDlg.h"

#include "session/core/Charset.h"
#include "session/core/DialogText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CUserPassDlg::CUserPassDlg(const std::string& user, const std::string& password, int askState,
                           QWidget* parent)
    : QDialog(parent), m_askState(askState) {
    setWindowTitle(QString::fromUtf8("请输入用户名及密码"));
    m_user = new QLineEdit(GbkToQString(user), this);
    SetControlId(m_user, 1188);
    m_password = new QLineEdit(GbkToQString(password), this);
    m_password->setEchoMode(QLineEdit::Password);
    SetControlId(m_password, 1489);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setDefault(true);
    SetControlId(m_ok, 1);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    SetControlId(cancel, 2);
    auto* abandon = WithControlId(new QPushButton(QString::fromUtf8("放弃(&A)"), this), kAbandonId);
    // Keeps this button from becoming the default when it gains focus, so Enter does not abandon
    // the log-in.
    abandon->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(abandon, &QPushButton::clicked, this, &CUserPassDlg::Abandon);
    connect(m_user, &QLineEdit::textChanged, this, &CUserPassDlg::UpdateOk);
    connect(m_password, &QLineEdit::textChanged, this, &CUserPassDlg::UpdateOk);
    // Enter in the user name goes on to the password instead of closing the dialog.
    connect(m_user, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });

    auto* form = new QFormLayout;
    // The labels carry ids of their own, so that a language pack names each.
    form->addRow(WithControlId(new QLabel(QString::fromUtf8("用户名"), this), kUserLabelId),
                 m_user);
    form->addRow(WithControlId(new QLabel(QString::fromUtf8("密码"), this), kPasswordLabelId),
                 m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addWidget(abandon);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    TranslateLowerDialog(this, kDialogId);
    // A given name is fixed: only the password can be edited, and it is selected so that typing
    // replaces it.
    if (!user.empty()) {
        m_user->setEnabled(false);
        m_password->setFocus();
        m_password->selectAll();
    } else {
        m_user->setFocus();
    }
    // The prefilled texts were set before textChanged was connected, so the first state of OK must
    // be worked out here: a name with an empty password starts with OK disabled.
    UpdateOk();
}

// plink asks for both: an empty password would only earn a second prompt.
void CUserPassDlg::UpdateOk() {
    m_ok->setEnabled(!m_user->text().isEmpty() && !m_password->text().isEmpty());
}

// The state is set before reject(), whose signals run at once, so their receivers already see
// Abandoned() as true. Cancel leaves the state passed to the constructor.
void CUserPassDlg::Abandon() {
    m_askState = kAbandonedState;
    reject();
}

std::string CUserPassDlg::User() const { return QStringToGbk(m_user->text()); }
std::string CUserPassDlg::Password() const { return QStringToGbk(m_password->text()); }
