// The download dialogs on a session view: the stall question, the article reader/downloader,
// and the commands that open them.
#pragma once

#include "bbs/download/ArticleDownload.h"
#include "bbs/download/DigestDownload.h"
#include "bbs/download/ListDownload.h"
#include "bbs/download/ViewDownloadSession.h"
#include "session/core/CommandIds.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QLabel;
class CVexalView;

// What the screen really shows when a wait lasted too long (dialog 177).
class CAskDlg : public QDialog {
public:
    explicit CAskDlg(QWidget* parent = nullptr);
    int m_choice = 0;
    QComboBox* m_list = nullptr;
    // Tests answer instead of a window: the index, or -1 for "继续等待".
    static std::function<int()> s_answerHook;
    // The dialog shown modally; its answer (0..3) or -1.
    static int Ask(QWidget* parent);
};

// Where a save or open dialog of the downloads asks for a path; tests answer through the hook
// (empty = cancelled).
struct DownloadFileDialogs {
    static std::function<std::string(bool save, const QString& filter, const QString& name)> s_hook;
    static std::string Ask(QWidget* parent, bool save, const QString& filter, const QString& name,
                           const QString& defaultExt);
};

class CDLArticleDlg : public QDialog {
public:
    static constexpr int kTimerId = 3007;
    CDLArticleDlg(CVexalView* view, QWidget* parent = nullptr);
    ~CDLArticleDlg() override;

    void StartDownload();
    void OnTimer();
    void FitToEditBox();
    void OnSave();
    void OnNeighbour(bool next);
    void OnLineCopyToggled();
    void ShowText();
    void FindNext();

    CViewDownloadSession m_session;
    CArticleDownload m_download;
    QTimer* m_timer = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_find = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_showEdit = nullptr;
    QRadioButton* m_plainMode = nullptr;
    QRadioButton* m_ansiMode = nullptr;
    QCheckBox* m_lineByLine = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QString m_lastFind;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The article-list download (dialog 172).
class CDLListDlg : public QDialog {
public:
    static constexpr int kTimerId = 3009;
    CDLListDlg(CVexalView* view, QWidget* parent = nullptr);

    void BrowseDestination();
    void StartList();
    void SaveResume();
    void Resume();
    void ReadCriteria();
    void LoadCriteria();

    CViewDownloadSession m_session;
    CListDownload m_download;
    QTimer* m_timer = nullptr;
    QProgressBar* m_articleProgress = nullptr;
    QProgressBar* m_totalProgress = nullptr;
    QLineEdit* m_destination = nullptr;
    QLabel* m_currentNumber = nullptr;
    QLineEdit* m_author = nullptr;
    QComboBox* m_endDay = nullptr;
    QComboBox* m_endMonth = nullptr;
    QLineEdit* m_endNumber = nullptr;
    QLineEdit* m_mark = nullptr;
    QComboBox* m_andOr = nullptr;
    QComboBox* m_startDay = nullptr;
    QComboBox* m_startMonth = nullptr;
    QLineEdit* m_startNumber = nullptr;
    QLineEdit* m_keyword1 = nullptr;
    QLineEdit* m_keyword2 = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_resume = nullptr;

    // Cancel, the close box and Escape: offer to record the run.
    void reject() override { SaveResume(); }
};

// The digest download (dialog 180).
class CDLDigestDlg : public QDialog {
public:
    static constexpr int kTimerId = 3008;
    CDLDigestDlg(CVexalView* view, QWidget* parent = nullptr);

    void BrowseDestination();
    void StartDigest();
    void SaveResume();
    void Resume();

    CViewDownloadSession m_session;
    CDigestDownload m_download;
    QTimer* m_timer = nullptr;
    QLineEdit* m_destination = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_retry = nullptr;

    // Cancel, the close box and Escape: offer to record the walk.
    void reject() override { SaveResume(); }
};

// Yes/No questions of the downloads; tests answer through the hook.
struct DownloadQuestions {
    static std::function<bool(const QString& text)> s_hook;
    static bool Ask(QWidget* parent, const QString& caption, const QString& text);
    static void Error(QWidget* parent, const QString& caption, const QString& text);
};

// Whether the article download (on a board's list, on a file of a digest list, in an article)
// or the batch download (on a board's list or a digest list) applies to a page.
bool DownloadCommandEnabled(int id, int state, int subState, bool digestEntryIsFile);

// The commands: the article download on any session view; the batch download opens the list
// download on a board's article list and the digest download in a digest area.
void RunArticleDownload(CVexalView* view, QWidget* parent);
void RunBatchDownload(CVexalView* view, QWidget* parent);
void RunDigestDownloadDialog(CVexalView* view, QWidget* parent);
