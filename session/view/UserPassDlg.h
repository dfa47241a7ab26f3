// Asks for the account of an SSH log-in when the site does not give one, or gave a wrong one.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class CUserPassDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 289;
    // The control ids of the labels and of the abandon button (the edits are 1188 and 1489).
    static constexpr int kUserLabelId = 1190, kPasswordLabelId = 1191, kAbandonId = 1192;
    static constexpr int kAbandonedState = 100;

    CUserPassDlg(const std::string& user, const std::string& password, int askState,
                 QWidget* parent = nullptr);

    // After exec: the texts (GBK) and the ask state (100 after "放弃(&A)").
    std::string User() const;
    std::string Password() const;
    int AskState() const { return m_askState; }
    bool Abandoned() const { return m_askState >= kAbandonedState; }

    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* OkButton() const { return m_ok; }
    void Abandon();

private:
    void UpdateOk();

    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_ok;
    int m_askState;
};
