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
class QHBoxLayout;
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
    Q_OBJECT

public:
    explicit CAskDlg(QWidget* parent = nullptr);
    int m_choice = 0;
    QComboBox* m_list = nullptr;
    // Tests answer instead of a window: the index, or -1 for "继续等待".
    static std::function<int()> s_answerHook;
    // Opens the dialog over the download's and returns at once; `answered` gets the answer
    // (0..3) or -1, unless the question is dropped first.
    static void Ask(QWidget* parent, std::function<void(int)> answered);
    // The download ended: a question still open over `owner` goes without an answer.
    static void DropOpen(QWidget* owner);
};

// Where a save or open dialog of the downloads asks for a path; tests answer through the hook
// with what the user picked (empty = cancelled). A path is the file system's own name (UTF-8),
// never GBK: these two cross between it and what a widget shows.
struct DownloadFileDialogs {
    static std::function<QString(bool save, const QString& filter, const QString& name)> s_hook;
    static std::string Ask(QWidget* parent, bool save, const QString& filter, const QString& name,
                           const QString& defaultExt);
    static std::string PathOf(const QString& shown);
    static QString Shown(const std::string& path);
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

// What the list and the digest downloads share: the destination with its browse button, the
// start, cancel and resume buttons, the walk on the dialog's timer with the hooks both answer
// alike, and the resume record offered on cancel and read back by the resume button.
template <class Download>
class CDLWalkDlg : public QDialog {
public:
    void BrowseDestination();
    // The cancel and the resume button: each download ends or continues its walk in its own way.
    virtual void SaveResume() = 0;
    virtual void Resume() = 0;

    CViewDownloadSession m_session;
    Download m_download;
    QTimer* m_timer = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_resume = nullptr;

    // Cancel, the close box and Escape: offer to record the walk.
    void reject() override { SaveResume(); }

protected:
    // The record's file: the string id of its filter and its extension ("dlv").
    CDLWalkDlg(CVexalView* view, QWidget* parent, int recordFilter, const char* recordExt);

    // The destination box and its browse button, in that order; the button is returned.
    QPushButton* AddDestination();
    // The start, cancel and resume buttons, in that order, into the row; cancel is returned.
    QPushButton* AddWalkButtons(QHBoxLayout* row);
    // The stall, connection, write and end hooks, and the timer that ticks the walk.
    void HookWalk();
    // A walk that could start runs on the timer with the start buttons off; one that could not
    // says so.
    void StartWalk(bool started);
    // Asks whether to record the walk and, if so, where.
    void OfferRecord();
    enum class RecordRead { NoneChosen, Refused, Resumed };
    // Asks for a record and continues from it: a refused one is said so, a resumed one shows its
    // destination.
    RecordRead ResumeFromRecord();

private:
    int m_recordFilter;
    QString m_recordExt;
};

extern template class CDLWalkDlg<CListDownload>;
extern template class CDLWalkDlg<CDigestDownload>;

// The article-list download (dialog 172).
class CDLListDlg : public CDLWalkDlg<CListDownload> {
public:
    static constexpr int kTimerId = 3009;
    CDLListDlg(CVexalView* view, QWidget* parent = nullptr);

    void StartList();
    // Records the run when asked, then ends it.
    void SaveResume() override;
    void Resume() override;
    void ReadCriteria();
    void LoadCriteria();

    QProgressBar* m_articleProgress = nullptr;
    QProgressBar* m_totalProgress = nullptr;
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
};

// The digest download (dialog 180).
class CDLDigestDlg : public CDLWalkDlg<CDigestDownload> {
public:
    static constexpr int kTimerId = 3008;
    CDLDigestDlg(CVexalView* view, QWidget* parent = nullptr);

    void StartDigest();
    // Records the walk when asked, then closes every page and the dialog.
    void SaveResume() override;
    void Resume() override;

    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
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
