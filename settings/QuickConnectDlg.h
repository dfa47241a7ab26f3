// The quick-connect dialog "快速连接": an address, a port and the IPv6 and SSH switches make a
// site record for a site that is not in the address book.
#pragma once

#include <QDialog>

#include <functional>

#include "session/core/SiteRecord.h"

class QCheckBox;
class QLineEdit;

constexpr int kQuickConnectDialogId = 1072;

class CAddrQuickDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddrQuickDlg(QWidget* parent = nullptr);

    void OnInitDialog();
    int exec() override;
    // Builds the site from the fields, records "IsIPv6" for it and ends with OK.
    void OnOK();
    void OnSshClicked();

    SiteRecord m_site;
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    QCheckBox* Ipv6Check() const { return m_ipv6; }
    QCheckBox* SshCheck() const { return m_ssh; }

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_ipv6 = nullptr;
    QCheckBox* m_ssh = nullptr;
};

// The quick-connect command: runs the dialog; on OK open() gets the site. True on OK.
bool RunQuickConnectDialog(QWidget* parent, const std::function<void(const SiteRecord&)>& open);
