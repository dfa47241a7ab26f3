/*
 * Runs the download windows of the terminal: one shows a single article, two walk an article list
 * or a digest area. Each window owns a download object and drives it by calling Tick, from a
 * QTimer and once more whenever the session has parsed received data. The download answers through
 * its m_hooks callbacks, which move progress bars, put questions and end the window. The list and
 * digest windows share CDLWalkDlg for the timer, the hooks and the resume record. The functions at
 * the end decide when a command applies and open the matching window.
 */
#include "bbs/download/DownloadDialogs.h"

#include "bbs/download/AutoRun.h"
#include "session/page/EntryParsers.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/FontMap.h"
#include "session/core/StringIds.h"
#include "session/term/VexalSession.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

// When set, these hooks answer in place of the windows, so the download code runs without waiting
// for a user. The one in DownloadQuestions serves both its yes/no questions and its error
// messages.
std::function<int()> CAskDlg::s_answerHook;
std::function<QString(bool, const QString&, const QString&)> DownloadFileDialogs::s_hook;
std::function<bool(const QString&)> DownloadQuestions::s_hook;

namespace {

constexpr int kCompactHeight = 60;  // the window without its text box: the controls alone
constexpr int kEditHeight = 486;

// Milliseconds between two timer looks. Zero or a negative option falls back to 100, because a
// QTimer started with 0 would fire on every pass of the event loop.
int DownTimeout() { return g_options.DownTimeout > 0 ? g_options.DownTimeout : 100; }

// The session's connection went while a download ran; the download ends after this.
void TellConnectionLost(QWidget* dialog) {
    constexpr int kConnectionLost = 61474;  // "与站点的连接已断开，下载已停止。"
    DownloadQuestions::Error(dialog, dialog->windowTitle(), LoadLangQString(kConnectionLost));
}

// The walk stalled again and again on a screen its keys do not change; it ends after this.
void TellGaveUp(QWidget* dialog) {
    constexpr int kGaveUp = 61490;  // "屏幕一直不是下载等待的页面，..."
    DownloadQuestions::Error(dialog, dialog->windowTitle(), LoadLangQString(kGaveUp));
}

// A download looks at the page as soon as the session has parsed a received chunk, not at its
// timer's next tick (the timer stays: the longest time between two looks). Every chunk is
// noted; the look comes once the chunks that arrived together are all parsed.
void LookOnChunks(QDialog* dialog, CVexalView* view, const std::function<void()>& noted,
                  const std::function<void()>& look) {
    // Shared by the two lambdas below, which outlive this call; a plain local would be gone when
    // the first chunk comes. Three chunks parsed in one go call noted three times but queue a
    // single look.
    auto pending = std::make_shared<bool>(false);
    // The dialog is the context object, so the connection ends with it. The capture by value
    // copies both std::function parameters, though they came in as references.
    QObject::connect(&view->Session(), &CVexalSession::chunkFed, dialog, [=] {
        noted();
        if (*pending) return;
        *pending = true;
        // Queued, the look waits until control is back in the event loop, after the chunks now
        // being handled. If the dialog is destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(
            dialog,
            [=] {
                *pending = false;
                // The flag is already down at this point: a look can open a modal question with
                // its own event loop, and a chunk arriving meanwhile must be able to queue a
                // further look.
                look();
            },
            Qt::QueuedConnection);
    });
}

// A page could not be written (a full disk); the download ends after this.
void TellWriteFailed(QWidget* dialog, const std::string& path, int error) {
    constexpr int kWriteFailed = 61495;  // "无法写入文件 %1：%2。下载已停止，..."
    // Both arguments go into one arg call, which fills the two places in a single pass. With two
    // chained calls, a path that contains "%2" would itself be filled in.
    DownloadQuestions::Error(
        dialog, dialog->windowTitle(),
        LoadLangQString(kWriteFailed)
            .arg(DownloadFileDialogs::Shown(path), QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

// ---- stall question ------------------------------------------------------------------------

CAskDlg::CAskDlg(QWidget* parent) : QDialog(parent) {
    // Offers the ways to go on when a download has stalled. The index of the chosen entry is
    // itself the answer handed to the download, so the order of the entries is part of the
    // contract.
    setWindowTitle(QStringLiteral("下载异常处理"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setObjectName("1344");
    layout->addWidget(label);
    m_list = new QComboBox(this);
    m_list->setObjectName("1072");
    m_list->addItems({QStringLiteral("这是在文章末尾，强行返回"),
                      QStringLiteral("这是在文章中央，强行翻页"),
                      QStringLiteral("这是列表，请按列表处理"), QStringLiteral("自动判断")});
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("执行(&O)"), this);
    auto* cancel = new QPushButton(QStringLiteral("继续等待(&C)"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The choice is stored before accept, because accept emits finished and the handler set up in
    // Ask reads m_choice at that moment.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_choice = m_list->currentIndex();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateDialog(this, 177);
    m_list->setCurrentIndex(m_choice);
}

// Returns without waiting for the user: the answer arrives later through the callback. With the
// hook set, the callback runs before this returns, so a caller must be ready for both orders.
void CAskDlg::Ask(QWidget* parent, std::function<void(int)> answered) {
    if (s_answerHook) {
        answered(s_answerHook());
        return;
    }
    auto* dlg = new CAskDlg(parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose only schedules the deletion, so the dialog and its m_choice can still be
    // read here. Cancelling or closing the window counts as the wish to keep waiting.
    connect(dlg, &QDialog::finished, dlg, [dlg, answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? dlg->m_choice : StallKeepWaiting);
    });
    dlg->open();
}

// Removes a question that is still open when its download ends. Deleting a dialog does not emit
// finished, so the callback is not run and no late answer reaches a walk that is over.
void CAskDlg::DropOpen(QWidget* owner) {
    for (CAskDlg* question : owner->findChildren<CAskDlg*>(Qt::FindDirectChildrenOnly))
        delete question;
}

// Returns the chosen path in the bytes the file system uses, or an empty string when the user
// cancels. Several filters come in one string, separated by ";;".
std::string DownloadFileDialogs::Ask(QWidget* parent, bool save, const QString& filter,
                                     const QString& name, const QString& defaultExt) {
    if (s_hook) return PathOf(s_hook(save, filter, name));
    QFileDialog dlg(parent);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening insists on an existing file.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(filter.split(";;"));
    // Added by the dialog when the typed name has no extension of its own.
    dlg.setDefaultSuffix(defaultExt);
    dlg.selectFile(name);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return PathOf(dlg.selectedFiles().first());
}

// Paths travel through the downloads as encoded bytes and become a QString only for display. This
// and Shown are the two directions, so conversions should go through this pair.
std::string DownloadFileDialogs::PathOf(const QString& shown) {
    return QFile::encodeName(shown).toStdString();
}

QString DownloadFileDialogs::Shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// ---- article download ----------------------------------------------------------------------

CDLArticleDlg::CDLArticleDlg(CVexalView* view, QWidget* parent)
    : QDialog(parent), m_session(view), m_download(&m_session, g_programDir) {
    setWindowTitle(QStringLiteral("全文阅读/下载"));
    auto* top = new QHBoxLayout;
    m_showEdit = new QCheckBox(QStringLiteral("编辑框"), this);
    m_plainMode = new QRadioButton(QStringLiteral("纯文本"), this);
    m_ansiMode = new QRadioButton(QStringLiteral("ANSI"), this);
    m_lineByLine = new QCheckBox(QStringLiteral("逐行拷贝(&L)"), this);
    m_save = new QPushButton(QStringLiteral("保存(&S)..."), this);
    m_prev = new QPushButton(QStringLiteral("上一篇(&Q)"), this);
    m_next = new QPushButton(QStringLiteral("下一篇(&A)"), this);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_showEdit, m_plainMode, m_ansiMode,
                                                      m_lineByLine, m_save, m_prev, m_next, close})
        top->addWidget(w);
    // The texts carry ids, so that a language pack reaches them.
    SetControlId(m_showEdit, 61001);
    SetControlId(m_plainMode, 61002);
    SetControlId(m_lineByLine, 61003);
    SetControlId(m_save, 61004);
    SetControlId(m_prev, 61005);
    SetControlId(m_next, 61006);
    SetControlId(close, 2);
    // The button row sits in a widget of its own and the dialog has no layout, because resizeEvent
    // places the other controls by hand below it.
    auto* holder = new QWidget(this);
    holder->setLayout(top);
    holder->move(0, 0);
    holder->adjustSize();
    m_text = new QPlainTextEdit(this);
    m_text->setFont(QFont(ResolveFontFace(QStringLiteral("SimSun")), -1));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = m_text->font();
    font.setPixelSize(16);
    m_text->setFont(font);
    m_find = new QLineEdit(this);
    m_find->hide();
    // The filter sees the find box's keys first, so that Enter searches instead of reaching the
    // dialog, and it hides the box when the focus leaves.
    m_find->installEventFilter(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_plainMode->setChecked(true);

    connect(m_showEdit, &QCheckBox::toggled, this, [this] { FitToEditBox(); });
    // One connection covers both modes: the two radio buttons exclude each other, so picking ANSI
    // switches this one off and fires toggled as well.
    connect(m_plainMode, &QRadioButton::toggled, this, [this] { ShowText(); });
    // Uses clicked, not toggled, so that only the user's own action can restart the download, not
    // a setChecked call.
    connect(m_lineByLine, &QCheckBox::clicked, this, [this] { OnLineCopyToggled(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnNeighbour(false); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNeighbour(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    TranslateDialog(this, 169);
    // Paired with the call in done, which takes the mark off again however the window is closed.
    m_session.SetDownloadRunning(true);
    const std::string ini = OptionsFilePath();
    m_showEdit->setChecked(GetPrivateProfileInt("Setup", "ShowEditWhenDownloadArticle", 1, ini) !=
                           0);
    m_download.m_withHtml = GetPrivateProfileInt("Setup", "DownloadWithHTML", 0, ini) != 0;
    m_download.m_hooks.progress = [this](int p) { m_progress->setValue(p); };
    m_download.m_hooks.textChanged = [this] { ShowText(); };
    // Gives back the buttons that StartDownload and OnNeighbour turned off. The timer is stopped
    // separately, by OnTimer.
    m_download.m_hooks.finished = [this] {
        for (QWidget* w : std::initializer_list<QWidget*>{m_save, m_prev, m_next, m_lineByLine})
            w->setEnabled(true);
    };
    m_download.m_hooks.connectionLost = [this] { TellConnectionLost(this); };
    m_download.m_hooks.tooLong = [this] {
        constexpr int kTooLong = 61491;  // "文章超过 %1 MB，下载已停止；..."
        // The shift turns bytes into whole megabytes: a limit of 4194304 bytes would be shown as
        // 4.
        DownloadQuestions::Error(
            this, windowTitle(),
            LoadLangQString(kTooLong).arg(CArticleDownload::s_maxTextBytes >> 20));
    };
    m_download.m_hooks.askStop = [this] {
        // "下载文章": "好象停了？要停止下载吗？...", from the string table.
        constexpr int kCaption = 61425, kQuestion = 61426;
        return DownloadQuestions::Ask(this, LoadLangQString(kCaption), LoadLangQString(kQuestion));
    };
    // A zero in either value means no size has been remembered. The width is then at least 640: a
    // dialog now 500 wide is stored as 640, one 700 wide stays 700.
    if (g_options.DLDlgWidth == 0 || g_options.DLDlgHeight == 0) {
        g_options.DLDlgWidth = std::max(width(), 640);
        g_options.DLDlgHeight = kEditHeight;
    }
    setGeometry(60, 60, g_options.DLDlgWidth, g_options.DLDlgHeight);
    FitToEditBox();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    LookOnChunks(
        this, view, [this] { m_download.NoteChunk(); },
        [this] {
            // A look queued by a chunk may run after the download has ended or the window has been
            // closed; a stopped timer marks that state, and the look is skipped.
            if (m_timer->isActive()) OnTimer();
        });
    // Comes last, since it needs the timer and the hooks above in place.
    StartDownload();
}

CDLArticleDlg::~CDLArticleDlg() {
    WriteIniInt("Setup", "ShowEditWhenDownloadArticle", m_showEdit->isChecked() ? 1 : 0,
                OptionsFilePath());
}

// Starts the article from the beginning with the line-copy choice as it stands now; later changes
// to the box do not reach a running download directly. Saving and moving to a neighbour stay off
// until the finished hook.
void CDLArticleDlg::StartDownload() {
    m_download.m_lineByLine = m_lineByLine->isChecked();
    m_download.Start();
    m_timer->start(DownTimeout());
    for (QWidget* w : std::initializer_list<QWidget*>{m_save, m_prev, m_next, m_lineByLine})
        w->setEnabled(false);
}

void CDLArticleDlg::OnTimer() {
    // A false result from Tick means there is nothing left to look for. Stopping the timer also
    // silences the looks that chunks would cause.
    if (!m_download.Tick()) m_timer->stop();
}

// Replaces the whole content of the box with the text of the chosen mode. The modified flag is
// cleared so that OnSave can tell the user's typing from text put there by the program.
void CDLArticleDlg::ShowText() {
    const std::string& text =
        m_ansiMode->isChecked() ? m_download.m_ansiText : m_download.m_plainText;
    m_text->setPlainText(GbkToQString(text));
    m_text->document()->setModified(false);
}

void CDLArticleDlg::FitToEditBox() {
    // Without the text box the window keeps only its row of controls: a fixed compact height,
    // whatever the session's size.
    m_text->setVisible(m_showEdit->isChecked());
    resize(width(), m_showEdit->isChecked() ? kEditHeight : kCompactHeight);
}

// Places everything by fixed distances. At a height of 486 the text runs from 35 to 466 and the
// bar from 471 to 481. At the compact height of 60 the bar sits at 45 to 55, just below the
// buttons.
void CDLArticleDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int cx = width(), cy = height();
    // The floor of 0 keeps the height from going negative when the window is under 55 pixels high.
    m_text->setGeometry(2, 35, cx - 4, std::max(0, cy - 55));
    // Lies over the top edge of the text box, which is why showing it also raises it.
    m_find->setGeometry(2, 35, std::min(300, cx - 4), 22);
    m_progress->setGeometry(2, cy - 15, cx - 4, 10);
}

void CDLArticleDlg::OnNeighbour(bool next) {
    m_download.m_lineByLine = m_lineByLine->isChecked();
    // When no neighbour can be started, the timer and the buttons are left as they are, and the
    // present text can still be saved.
    if (m_download.StartNeighbour(next)) {
        m_timer->start(DownTimeout());
        for (QWidget* w : std::initializer_list<QWidget*>{m_save, m_prev, m_next, m_lineByLine})
            w->setEnabled(false);
    }
}

void CDLArticleDlg::OnLineCopyToggled() {
    // The article is fetched again in the new way only when no reply is awaited. Otherwise the box
    // keeps its new state, which the next start or neighbour picks up.
    if (!m_session.ReplyPending()) StartDownload();
}

// Writes the article in the format picked in the save dialog, taking in what the user typed into
// the text box first.
void CDLArticleDlg::OnSave() {
    // An untouched text keeps the bytes it was downloaded with. Only an edited one is converted
    // back to GBK, and only into the version now on screen; the other version does not get the
    // edits.
    if (m_text->document()->isModified()) {
        std::string& target =
            m_ansiMode->isChecked() ? m_download.m_ansiText : m_download.m_plainText;
        target = QStringToGbk(m_text->toPlainText());
    }
    const QString txt = QStringLiteral("文本文件 (*.txt)"),
                  vxt = QStringLiteral("带ANSI码彩色文本 (*.vxt)"),
                  htm = QStringLiteral("超文本文件(*.htm)");
    const std::string& ext = g_options.ArticleSaveExt;
    QStringList filters;
    // The filter for the extension used last is put first, as the dialog starts with the first
    // one.
    if (ext == "txt")
        filters = {txt, vxt, htm};
    else if (ext == "vxt")
        filters = {vxt, txt, htm};
    else if (ext == "htm")
        filters = {htm, txt, vxt};
    const std::string path = DownloadFileDialogs::Ask(
        this, true, filters.join(";;"), GbkToQString(ArticleFileName(m_download.m_title)),
        QString::fromStdString(ext));
    if (path.empty()) return;
    // A copy, because ext refers to the option itself. Whatever Save leaves in it becomes the
    // remembered extension, also when Save reports an error.
    std::string savedExt = ext;
    const std::string error = m_download.Save(path, savedExt);
    g_options.ArticleSaveExt = savedExt;
    if (!error.empty()) QMessageBox::warning(this, windowTitle(), GbkToQString(error));
}

// Searches forward without wrapping, with case respected. In "ab ab" the needle "ab" hits
// positions 0 to 2, then 3 to 5. The third search misses and puts the cursor back at 3, so a
// fourth finds the last hit again.
void CDLArticleDlg::FindNext() {
    const QString needle = m_find->text();
    if (needle.isEmpty()) return;
    QTextCursor cursor = m_text->textCursor();
    // A changed needle starts from the top. The same needle goes on behind the current selection,
    // which is the previous hit.
    if (needle != m_lastFind) cursor.setPosition(0);
    QTextCursor hit = m_text->document()->find(needle, cursor, QTextDocument::FindCaseSensitively);
    if (hit.isNull()) {
        cursor.setPosition(cursor.selectionStart());
        m_text->setTextCursor(cursor);
    } else {
        m_text->setTextCursor(hit);
    }
    m_text->ensureCursorVisible();
    // Takes the focus from the find box, whose FocusOut then hides it through eventFilter.
    m_text->setFocus();
    m_lastFind = needle;
}

void CDLArticleDlg::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_A) {
            m_text->setFocus();
            m_text->selectAll();
            return;
        }
        if (event->key() == Qt::Key_F) {
            // Ctrl+F works as a switch: pressed while the find box has the focus, it closes the
            // box and returns to the text.
            if (m_find->hasFocus()) {
                m_find->hide();
                m_text->setFocus();
            } else {
                m_find->show();
                m_find->raise();
                m_find->setFocus();
            }
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool CDLArticleDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_find) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                FindNext();
                // Returning true ends the event here; passed on, Enter could press one of the
                // dialog's buttons.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            m_find->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accept, reject and closing the window all pass through here, so this is the one place to end the
// download state.
void CDLArticleDlg::done(int result) {
    g_options.DLDlgWidth = width();
    g_options.DLDlgHeight = height();
    // Stopped before the session is released, so that neither the timer nor a queued chunk look
    // ticks a download whose window is closing.
    m_timer->stop();
    m_session.SetDownloadRunning(false);
    QDialog::done(result);
}

// ---- questions -----------------------------------------------------------------------------

bool DownloadQuestions::Ask(QWidget* parent, const QString& caption, const QString& text) {
    // The hook gets only the text, not the caption. Without it, every answer except Yes counts as
    // no.
    if (s_hook) return s_hook(text);
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void DownloadQuestions::Error(QWidget* parent, const QString& caption, const QString& text) {
    if (s_hook) {
        // The hook's return value has no meaning for a message and is dropped.
        s_hook(text);
        return;
    }
    // Not waited for: it may come from a download's tick. It belongs to the download's own
    // parent window, so that it stays when the download dialog ends after it.
    QWidget* owner = parent && parent->parentWidget() ? parent->parentWidget() : parent;
    auto* box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

namespace {

// A record file: a FIFO or device chosen in its place reads as nothing (and is refused as too
// short), never waited on; anything beyond a megabyte is no record.
std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    ReadRegularFile(path, bytes, 1u << 20);
    return bytes;
}

QComboBox* MakeCombo(QWidget* parent, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

// Numbered(12, "月") gives "1月" to "12月". The entries count from 1 but their indexes from 0, and
// the date criteria store the indexes.
QStringList Numbered(int count, const QString& suffix) {
    QStringList items;
    for (int i = 1; i <= count; ++i) items << QString::number(i) + suffix;
    return items;
}

// The questions, captions and filters of the downloads, from the string table.
constexpr int kInterrupted = 61429, kInterruptedCaption = 61428, kResumeCaption = 61432;
constexpr int kListResumeFilter = 61430, kDigestResumeFilter = 61431;

}  // namespace

// ---- what the list and digest downloads share ---------------------------------------------

template <class Download>
CDLWalkDlg<Download>::CDLWalkDlg(CVexalView* view, QWidget* parent, int recordFilter,
                                 const char* recordExt)
    : QDialog(parent), m_session(view), m_download(&m_session), m_recordFilter(recordFilter),
      m_recordExt(QString::fromLatin1(recordExt)) {}

// Creates the path box and its button but puts neither into a layout. The button is returned so
// that each window can place both in its own way.
template <class Download>
QPushButton* CDLWalkDlg<Download>::AddDestination() {
    m_destination = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("设定(&S)"), this);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseDestination(); });
    return browse;
}

// The start button is left unconnected, since each window starts its walk differently. Cancel and
// resume lead to the window's own SaveResume and Resume.
template <class Download>
QPushButton* CDLWalkDlg<Download>::AddWalkButtons(QHBoxLayout* row) {
    m_start = new QPushButton(QStringLiteral("开始下载(&O)"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_resume = new QPushButton(QStringLiteral("恢复任务(&L).."), this);
    for (QPushButton* b : {m_start, cancel, m_resume}) row->addWidget(b);
    connect(cancel, &QPushButton::clicked, this, [this] { SaveResume(); });
    connect(m_resume, &QPushButton::clicked, this, [this] { Resume(); });
    return cancel;
}

// Connects the download to the window and creates the timer. It must run in the constructor of
// each walk window, because StartWalk, SaveResume and Resume use m_timer.
template <class Download>
void CDLWalkDlg<Download>::HookWalk() {
    m_download.m_hooks.askStall = [this](std::function<void(int)> answered) {
        CAskDlg::Ask(this, std::move(answered));
    };
    m_download.m_hooks.connectionLost = [this] { TellConnectionLost(this); };
    m_download.m_hooks.writeFailed = [this](const std::string& path, int error) {
        TellWriteFailed(this, path, error);
    };
    m_download.m_hooks.gaveUp = [this] { TellGaveUp(this); };
    m_download.m_hooks.finished = [this] {
        // The timer stops first so that no further look comes, then a stall question still open is
        // removed, and only then does the window close.
        m_timer->stop();
        CAskDlg::DropOpen(this);
        accept();
    };
    m_timer = new QTimer(this);
    const auto look = [this] {
        // Copied before each tick, so a change of the option takes effect in a walk already under
        // way.
        m_download.m_askDlg = g_options.AskDlg;
        m_download.Tick();
    };
    connect(m_timer, &QTimer::timeout, this, look);
    LookOnChunks(
        this, m_session.View(), [this] { m_download.NoteChunk(); },
        [this, look] {
            if (m_timer->isActive()) look();
        });
}

template <class Download>
void CDLWalkDlg<Download>::BrowseDestination() {
    // The index page's path from a save dialog into the destination box.
    constexpr int kHtmlFilter = 61427;  // "HTML文件(*.htm)"
    const std::string path =
        DownloadFileDialogs::Ask(this, true, LoadLangQString(kHtmlFilter),
                                 QStringLiteral("index.htm"), QStringLiteral("htm"));
    // A cancelled dialog leaves the path already in the box.
    if (!path.empty()) m_destination->setText(DownloadFileDialogs::Shown(path));
}

// Takes the result of the download's Start. On failure the window stays open with its buttons
// usable, so another target can be tried. On success start and resume are turned off and the timer
// begins to tick.
template <class Download>
void CDLWalkDlg<Download>::StartWalk(bool started) {
    if (!started) {
        constexpr int kCaption = 61425;  // "下载文章"
        DownloadQuestions::Error(this, LoadLangQString(kCaption),
                                 LoadLangQString(kCannotOpenTargetText));
        return;
    }
    m_start->setEnabled(false);
    m_resume->setEnabled(false);
    m_timer->start(DownTimeout());
}

// Asks whether to keep a record of the interrupted walk and writes it to a chosen file. Answering
// no, or cancelling the file dialog, writes nothing. The walk's state must still be intact here,
// as ResumeBytes is built from it.
template <class Download>
void CDLWalkDlg<Download>::OfferRecord() {
    if (!DownloadQuestions::Ask(this, LoadLangQString(kInterruptedCaption),
                                LoadLangQString(kInterrupted)))
        return;
    const std::string path = DownloadFileDialogs::Ask(this, true, LoadLangQString(m_recordFilter),
                                                      "*." + m_recordExt, m_recordExt);
    if (!path.empty()) WriteFileWhole(path, m_download.ResumeBytes());
}

// Reads a record and hands it to the download, but does not start the timer. The three results let
// each window decide for itself what a cancelled choice or a refused record means.
template <class Download>
typename CDLWalkDlg<Download>::RecordRead CDLWalkDlg<Download>::ResumeFromRecord() {
    const std::string path = DownloadFileDialogs::Ask(this, false, LoadLangQString(m_recordFilter),
                                                      "*." + m_recordExt, m_recordExt);
    if (path.empty()) return RecordRead::NoneChosen;
    const std::string error = m_download.Resume(ReadWholeFile(path));
    if (!error.empty()) {
        DownloadQuestions::Error(this, LoadLangQString(kResumeCaption), GbkToQString(error));
        return RecordRead::Refused;
    }
    // The target comes from the record, so the box is brought into line with it.
    m_destination->setText(DownloadFileDialogs::Shown(m_download.m_destination));
    return RecordRead::Resumed;
}

// The template's methods are defined in this source file, so both uses are instantiated here. A
// walk window for another download type needs its own line.
template class CDLWalkDlg<CListDownload>;
template class CDLWalkDlg<CDigestDownload>;

// ---- article-list download -----------------------------------------------------------------

CDLListDlg::CDLListDlg(CVexalView* view, QWidget* parent)
    : CDLWalkDlg(view, parent, kListResumeFilter, "dlv") {
    setWindowTitle(QStringLiteral("版面文章下载"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Every text carries an id, so that a language pack reaches it: the labels by their row.
    const auto addRow = [&](const QString& label, QWidget* a, QWidget* b = nullptr) {
        auto* caption = new QLabel(label, this);
        // The id follows from the row: the author line is row 4 and gets 61005. Inserting a row
        // shifts the ids of all rows below it, and a language pack's entries must move along.
        SetControlId(caption, 61001 + row);
        grid->addWidget(caption, row, 0);
        grid->addWidget(a, row, 1);
        if (b) grid->addWidget(b, row, 2);
        ++row;
    };
    QPushButton* browse = AddDestination();
    SetControlId(browse, 61020);
    addRow(QStringLiteral("保存到："), m_destination, browse);
    m_startNumber = new QLineEdit(QStringLiteral("0"), this);
    m_endNumber = new QLineEdit(QStringLiteral("0"), this);
    addRow(QStringLiteral("起始篇目："), m_startNumber);
    addRow(QStringLiteral("终止篇目："), m_endNumber);
    m_mark = new QLineEdit(this);
    m_mark->setMaxLength(1);
    addRow(QStringLiteral("标记(N/M/G)："), m_mark);
    m_author = new QLineEdit(this);
    m_author->setMaxLength(21);
    addRow(QStringLiteral("作者："), m_author);
    m_startMonth = MakeCombo(this, Numbered(12, QStringLiteral("月")));
    SetControlId(m_startMonth, 61022);
    m_startDay = MakeCombo(this, Numbered(31, {}));
    addRow(QStringLiteral("起始日期："), m_startMonth, m_startDay);
    m_endMonth = MakeCombo(this, Numbered(12, QStringLiteral("月")));
    SetControlId(m_endMonth, 61022);
    m_endDay = MakeCombo(this, Numbered(31, {}));
    addRow(QStringLiteral("终止日期："), m_endMonth, m_endDay);
    m_keyword1 = new QLineEdit(this);
    m_keyword2 = new QLineEdit(this);
    // The stored value 0 asks for both words, any other value for either: each entry sits at
    // the index of the value it stands for.
    m_andOr = MakeCombo(this, {QStringLiteral("和"), QStringLiteral("或者")});
    SetControlId(m_andOr, 61023);
    addRow(QStringLiteral("标题包含："), m_keyword1, m_andOr);
    // The empty caption still takes up a row and therefore an id, 61009.
    addRow(QString(), m_keyword2);
    m_currentNumber = new QLabel(this);
    addRow(QStringLiteral("当前下载文章编号："), m_currentNumber);
    m_articleProgress = new QProgressBar(this);
    m_totalProgress = new QProgressBar(this);
    addRow(QStringLiteral("单篇文章进度："), m_articleProgress);
    addRow(QStringLiteral("总进度："), m_totalProgress);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = AddWalkButtons(buttons);
    SetControlId(m_start, 1);
    SetControlId(cancel, 2);
    SetControlId(m_resume, 61021);
    grid->addLayout(buttons, row, 0, 1, 3);
    connect(m_start, &QPushButton::clicked, this, [this] { StartList(); });

    m_download.m_hooks.articleProgress = [this](int p) {
        // QProgressBar ignores a value outside its range, so 103 would leave the bar where it was;
        // clamped, it shows 100. The total below is handled alike.
        m_articleProgress->setValue(std::clamp(p, 0, 100));
    };
    m_download.m_hooks.totalProgress = [this](int p) {
        m_totalProgress->setValue(std::clamp(p, 0, 100));
    };
    m_download.m_hooks.currentNumber = [this](int n) {
        m_currentNumber->setText(QString::number(n));
    };
    HookWalk();
    // Fills the boxes from the criteria the download object starts with, so the window and the
    // download agree before the user changes something.
    LoadCriteria();
    TranslateDialog(this, 172);
}

// The reverse of ReadCriteria. It is used at construction and again after a resume, when the
// criteria come from the record.
void CDLListDlg::LoadCriteria() {
    const ListCriteria& c = m_download.m_criteria;
    m_startNumber->setText(QString::number(c.startNumber));
    m_endNumber->setText(QString::number(c.endNumber));
    // A blank stands for no mark and is shown as an empty box; ReadCriteria turns the empty box
    // back into a blank.
    m_mark->setText(c.mark == ' ' ? QString() : QString(QChar(c.mark)));
    m_author->setText(GbkToQString(c.author));
    m_keyword1->setText(GbkToQString(c.keyword1));
    m_keyword2->setText(GbkToQString(c.keyword2));
    m_andOr->setCurrentIndex(c.andOr);
    // Months and days are stored from 0: a startMonth of 0 selects "1月" and 11 selects "12月".
    m_startMonth->setCurrentIndex(c.startMonth);
    m_startDay->setCurrentIndex(c.startDay);
    m_endMonth->setCurrentIndex(c.endMonth);
    m_endDay->setCurrentIndex(c.endDay);
}

void CDLListDlg::ReadCriteria() {
    ListCriteria& c = m_download.m_criteria;
    // Text that is no number converts to 0, and a negative one is raised to 0, so "abc" and "-5"
    // both give 0.
    c.startNumber = std::max(0, m_startNumber->text().toInt());
    c.endNumber = std::max(0, m_endNumber->text().toInt());
    const std::string mark = QStringToGbk(m_mark->text());
    c.mark = mark.empty() ? ' ' : mark[0];
    // The limit is the field's size less one, applied to GBK text. The edit box counts characters
    // instead, and a Chinese character takes two bytes in GBK, so 21 of them come to 42 bytes.
    CopyGbkCut(c.author, QStringToGbk(m_author->text()), ListCriteria::kAuthorSize - 1);
    CopyGbkCut(c.keyword1, QStringToGbk(m_keyword1->text()), ListCriteria::kKeywordSize - 1);
    CopyGbkCut(c.keyword2, QStringToGbk(m_keyword2->text()), ListCriteria::kKeywordSize - 1);
    c.andOr = m_andOr->currentIndex();
    // A combo box without a selection reports -1, which would become 255 in the unsigned byte; the
    // floor turns it into 0.
    c.startMonth = std::uint8_t(std::max(0, m_startMonth->currentIndex()));
    c.startDay = std::uint8_t(std::max(0, m_startDay->currentIndex()));
    c.endMonth = std::uint8_t(std::max(0, m_endMonth->currentIndex()));
    c.endDay = std::uint8_t(std::max(0, m_endDay->currentIndex()));
}

// The criteria are taken from the boxes first, as Start works with what m_download holds at that
// moment.
void CDLListDlg::StartList() {
    ReadCriteria();
    StartWalk(m_download.Start(DownloadFileDialogs::PathOf(m_destination->text())));
}

// Handles the cancel button. A walk that has sent nothing yet is simply closed; otherwise the
// record is offered before FinishList ends the walk.
void CDLListDlg::SaveResume() {
    // The questions that follow run their own event loop. With the timer stopped, neither a tick
    // nor a chunk look moves the walk on while the record is being made.
    m_timer->stop();
    if (!m_download.Dispatched()) {
        QDialog::reject();
        return;
    }
    OfferRecord();
    m_download.FinishList();
}

void CDLListDlg::Resume() {
    // A cancelled choice and a refused record both leave the window open, ready for another file
    // or a fresh start.
    if (ResumeFromRecord() != RecordRead::Resumed) return;
    LoadCriteria();
    m_timer->start(DownTimeout());
}

// ---- digest download -----------------------------------------------------------------------

CDLDigestDlg::CDLDigestDlg(CVexalView* view, QWidget* parent)
    : CDLWalkDlg(view, parent, kDigestResumeFilter, "ddv") {
    setWindowTitle(QStringLiteral("精华区文章下载"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    QPushButton* browse = AddDestination();
    row->addWidget(new QLabel(QStringLiteral("保存到："), this));
    row->addWidget(m_destination);
    row->addWidget(browse);
    layout->addLayout(row);
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    AddWalkButtons(buttons);
    m_retry = new QPushButton(QStringLiteral("&Retry"), this);
    buttons->addWidget(m_retry);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, [this] { StartDigest(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_download.Retry(); });

    m_download.m_hooks.status = [this](const std::string& text) {
        m_status->setText(GbkToQString(text));
    };
    // Uses the resume caption for errors the download reports while it works, not just for a
    // refused record.
    m_download.m_hooks.error = [this](const std::string& text) {
        DownloadQuestions::Error(this, LoadLangQString(kResumeCaption), GbkToQString(text));
    };
    HookWalk();
    // Gives the box a usable name, so a start works without browsing first.
    m_destination->setText(QStringLiteral("index.htm"));
    TranslateDialog(this, 180);
}

void CDLDigestDlg::StartDigest() {
    const std::string destination = DownloadFileDialogs::PathOf(m_destination->text());
    // An empty box makes the start button do nothing, without a message.
    if (destination.empty()) return;
    StartWalk(m_download.Start(destination));
}

// Handles the cancel button. Unlike the list window, this one always closes itself here, whether
// or not a record was offered or written.
void CDLDigestDlg::SaveResume() {
    m_download.m_busy = 1;
    m_timer->stop();
    if (m_download.Dispatched()) OfferRecord();
    // Comes after OfferRecord, which still needs the state of the walk.
    m_download.CloseAll();
    QDialog::reject();
}

void CDLDigestDlg::Resume() {
    switch (ResumeFromRecord()) {
    case RecordRead::NoneChosen: return;
    // A refused record closes this window, whereas the list window stays open; the error box
    // belongs to the parent window and so remains visible.
    case RecordRead::Refused: QDialog::reject(); return;
    case RecordRead::Resumed:
        m_start->setEnabled(false);
        m_resume->setEnabled(false);
        m_timer->start(DownTimeout());
        return;
    }
}

// ---- commands ------------------------------------------------------------------------------

bool DownloadCommandEnabled(int id, int state, int subState, bool digestEntryIsFile) {
    const bool boardList = state == PageList && subState == SubBoardArticles;
    const bool digestList = state == PageList && subState == SubDigest;
    if (id == kCmdDownloadArticle)
        return boardList || (digestList && digestEntryIsFile) || state == PageArticle ||
               state == PageArticleEnd;
    return id == kCmdBatchDownload && (boardList || digestList);
}

// Blocks until the window is closed. It does not mark the session itself, because the article
// window does so in its constructor and in done.
void RunArticleDownload(CVexalView* view, QWidget* parent) {
    if (!view) return;
    CDLArticleDlg dlg(view, parent);
    dlg.exec();
}

void RunBatchDownload(CVexalView* view, QWidget* parent) {
    if (!view || view->Session().m_paused) return;
    const int sub = view->Session().m_status.SubState();
    // The last argument matters only for the single-article command, so false is fine for a batch.
    if (!DownloadCommandEnabled(kCmdBatchDownload, view->PageState(), sub, false)) return;
    CViewDownloadSession session(view);
    // The walk windows do not set this mark themselves, so it is held around the whole exec and
    // taken off below for both kinds.
    session.SetDownloadRunning(true);
    // After the check above only two kinds of list are left, so the other branch can only be the
    // digest.
    if (sub == SubBoardArticles) {
        CDLListDlg dlg(view, parent);
        dlg.exec();
    } else {
        RunDigestDownloadDialog(view, parent);
    }
    session.SetDownloadRunning(false);
}

// Neither checks the page nor marks the session as downloading; RunBatchDownload does both around
// this call.
void RunDigestDownloadDialog(CVexalView* view, QWidget* parent) {
    CDLDigestDlg dlg(view, parent);
    dlg.exec();
}
