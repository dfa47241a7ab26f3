// The small dialogs of the web services: the open-URL dialog, the IP query dialog and the
// IP location pop-up. What they do with their texts lives in UrlActions / IpLocationDb.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

// "打开URL" (dialog 1062): how a link text is opened.
class CURLDlg : public QDialog {
public:
    explicit CURLDlg(const std::string& url, QWidget* parent = nullptr);
    int DoModal() { return exec(); }

    // The link text (GBK), bound to the edit 1188.
    std::string m_url;
    // Sends a command to the main window ("下载工具(&D)" sends 32891).
    std::function<void(int command)> m_sendCommand;

    void OnOpenInIE();
    void OnOpenHttp();
    void OnOpenFtp();
    void OnOpenTelnet();
    void OnOK();
    void OnDownloadTool();
    void OnCopy();

private:
    void TakeText();
    void CloseWhen(bool acted);
    QLineEdit* m_edit;
};

// "查询IP" (dialog 241): the address typed or taken from the clipboard, looked up on demand.
class CQueryIPDlg : public QDialog {
public:
    explicit CQueryIPDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    void OnQuery();

    QLineEdit* m_address;  // 1001
    QLineEdit* m_result;   // 1002
};

// The IP location pop-up (dialog 242), created once and shown for an address under the mouse.
class CShowIPDlg : public QDialog {
public:
    explicit CShowIPDlg(QWidget* parent = nullptr);
    // Returns the text it shows (GBK).
    std::string ShowIpLocation(const std::string& ipText);

    QLineEdit* m_text;  // 1231
};

// "检查更新" (dialog 261): the what's-new text and the question whether to download.
class CUpdateDlg : public QDialog {
    Q_OBJECT

public:
    CUpdateDlg(const std::string& whatsNewGbk, QWidget* parent = nullptr);
};

// The update check's question and message, opened over the parent and not waited for: no
// event loop runs inside the caller, so the session and the program may end while they are
// up. `answered` gets true for "是(&Y)", false for "否(&N)" or a close; nothing when the
// parent goes first.
void AskUpdateDownload(QWidget* parent, const std::string& whatsNewGbk,
                       std::function<void(bool)> answered);
void ShowUpdateMessage(QWidget* parent, const QString& text);
