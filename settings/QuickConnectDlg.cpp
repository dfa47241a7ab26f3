/*
 * Collects an address, a port and two switches and turns them into a SiteRecord. exec resets
 * m_site and translates the dialog before showing it; OnOK checks the fields, builds the record,
 * stores the IPv6 switch and closes. RunQuickConnectDialog wraps one such run and passes the
 * finished record to its callback.
 */
#include "settings/QuickConnectDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "session/core/Charset.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPackUi.h"
#include "settings/QuickConnect.h"

namespace {
constexpr int kAddressMaxChars = 200;
constexpr int kLabelIdBase = 61101;
}  // namespace

CAddrQuickDlg::CAddrQuickDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("快速连接"));
    m_address = new QLineEdit(this);
    m_address->setMaxLength(kAddressMaxChars);
    SetControlId(m_address, 1002);
    m_port = new QLineEdit(QStringLiteral("23"), this);
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    SetControlId(m_port, 1007);
    m_ipv6 = new QCheckBox(QStringLiteral("IPv6"), this);
    SetControlId(m_ipv6, 1201);
    m_ssh = new QCheckBox(QStringLiteral("SSH"), this);
    SetControlId(m_ssh, 1169);
    // clicked fires for the user's own action, not for setChecked, so code that presets the switch
    // must set the port itself.
    connect(m_ssh, &QCheckBox::clicked, this, &CAddrQuickDlg::OnSshClicked);
    auto* addressLabel = new QLabel(QStringLiteral("站点(&A)："), this);
    addressLabel->setBuddy(m_address);
    SetControlId(addressLabel, kLabelIdBase);
    auto* portLabel = new QLabel(QStringLiteral("端口(&P)："), this);
    portLabel->setBuddy(m_port);
    SetControlId(portLabel, kLabelIdBase + 1);

    auto* ok = new QPushButton(QStringLiteral("连接(&O)"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAddrQuickDlg::OnOK);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    SetControlId(cancel, 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(m_address, 0, 1, 1, 3);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(m_port, 1, 1);
    grid->addWidget(m_ipv6, 1, 2);
    grid->addWidget(m_ssh, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
}

void CAddrQuickDlg::OnInitDialog() {
    TranslateDialog(this, kQuickConnectDialogId);
    m_site.InitFromUrl("", 23, SiteFireBird);
}

int CAddrQuickDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CAddrQuickDlg::OnSshClicked() {
    // Replaces whatever port was typed, so a special port has to be entered after the switch is
    // set.
    m_port->setText(QString::number(PortForSsh(m_ssh->isChecked())));
}

void CAddrQuickDlg::OnOK() {
    if (m_address->text().trimmed().isEmpty()) {
        m_address->setFocus();
        return;
    }
    // The validator limits typing but lets an empty field through to here, where the conversion
    // fails and the dialog stays open. A 0 does convert; BuildQuickConnectSite then uses 23 for
    // it.
    bool numeric = false;
    int port = m_port->text().toInt(&numeric);
    if (!numeric) {
        m_port->setFocus();
        m_port->selectAll();
        return;
    }
    QuickConnectInput input;
    input.address = QStringToGbk(m_address->text().trimmed());
    input.port = port;
    input.ipv6 = m_ipv6->isChecked();
    input.ssh = m_ssh->isChecked();
    BuildQuickConnectSite(input, m_site);
    // Must follow the build, because the ini section is taken from the site's name.
    StoreQuickConnectIpv6(m_site, input.ipv6);
    accept();
}

bool RunQuickConnectDialog(QWidget* parent, const std::function<void(const SiteRecord&)>& open) {
    CAddrQuickDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The dialog has closed by now, but the record lives in the local dlg: open must copy it to
    // keep it after returning.
    if (open) open(dlg.m_site);
    return true;
}
