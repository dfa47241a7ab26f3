// The title and options of a new post ("文章标题"), and for the BBS whose web server takes
// attachments a panel that uploads a local file there first: the addresses it gets back are
// added to the session's article editor when the dialog closes.
#pragma once

#include "bbs/write/Posting.h"
#include "web/BbsUpload.h"

#include <QDialog>

#include <functional>
#include <string>

class CVexalView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSystemTrayIcon;

// What the post dialog's upload panel starts with (GBK texts from the session).
struct PostUploadFields {
    std::string site;  // the session's host name: decides what the dialog offers
    std::string board;
    std::string user;
    std::string password;
};

// The panel's collapsed state, kept from one post dialog to the next (expanded at first).
extern bool g_postPanelClosed;

class CPostDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 1079;
    static constexpr int kMaxTitleBytes = 45;
    static constexpr int kStopWaitMs = 2000;  // a worker told to stop gets this long to log out

    explicit CPostDlg(QWidget* parent = nullptr);
    ~CPostDlg() override;

    // Fills the panel; the site decides whether the panel is offered and the attachment box shown.
    void SetUploadFields(const PostUploadFields& fields, bool panelClosed);
    bool PanelClosed() const { return m_panelClosed; }
    // The addresses the uploads gave, one per line (GBK).
    const std::string& Links() const { return m_links; }

    PostOptions Options() const;
    QLineEdit* TitleEdit() const { return m_title; }
    QCheckBox* AttachBox() const { return m_attachFlag; }
    QPushButton* PanelButton() const { return m_panelButton; }
    QWidget* Panel() const { return m_panel; }
    QListWidget* StatusList() const { return m_statusList; }
    QLineEdit* LocalFileEdit() const { return m_localFile; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* KeepDaysEdit() const { return m_keepDays; }
    QCheckBox* ContinuousBox() const { return m_continuous; }
    QPushButton* UploadButton() const { return m_uploadButton; }
    QPushButton* OkButton() const { return m_okButton; }
    bool UploadRunning() const { return m_worker.Running(); }

    void ToggleUploadPanel();
    void Browse();
    void OnUpload();

    void accept() override;
    void reject() override;

    // Messages and the file choice; tests answer them. Unset: message boxes and a file dialog.
    std::function<void(const QString& text)> m_tell;
    std::function<QString()> m_chooseFile;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Tell(const QString& text);
    bool ReadKeepDays();
    UploadJob MakeJob() const;
    UploadSink MakeSink();
    void OnUploadProgress(const std::string& gbkLine);
    void OnUploadStoppable();
    void OnUploadFinished();
    void OnContinuousToggled(bool on);
    void ShowInTray(const QString& line);
    // Stops a running upload (bounded) and applies everything it reported.
    void StopWorker();
    // Before the dialog closes: a running upload is stopped, a kept login is logged out.
    void EndUploads();
    void ShowPanelState();

    QLineEdit* m_title = nullptr;
    QComboBox* m_quoteMode = nullptr;
    QComboBox* m_signature = nullptr;
    QCheckBox* m_canReply = nullptr;
    QCheckBox* m_attachFlag = nullptr;
    QPushButton* m_panelButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QWidget* m_panel = nullptr;
    QListWidget* m_statusList = nullptr;
    QLineEdit* m_board = nullptr;
    QLineEdit* m_site = nullptr;
    QLineEdit* m_localFile = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_fileDesc = nullptr;
    QLineEdit* m_keepDays = nullptr;
    QCheckBox* m_continuous = nullptr;
    QPushButton* m_uploadButton = nullptr;
    QSystemTrayIcon* m_tray = nullptr;

    bool m_uploadSite = false;
    bool m_kbsSite = false;
    bool m_panelClosed = false;
    std::string m_links;
    CUploadWorker m_worker;
};

// The post command on the view's page: the dialog on a board's article list, the reply keys
// on an article, the finish in the host's editor (the article editor publishes when shown).
void PostArticle(CVexalView& view, QWidget* parent);
// Adds the attachment addresses to the end of the session's article editor text.
void AppendAttachmentLinks(CVexalView& view, const std::string& links);
