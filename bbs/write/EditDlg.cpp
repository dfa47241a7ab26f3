/*
 * Lets the user write an article in a local window and passes it to the host's editor as pasted
 * text followed by single key bytes. The edit control holds the text as Unicode and m_text holds
 * it as GBK; ReadControls and LoadControls copy between the two, so code that needs what was just
 * typed calls ReadControls first. Closing only hides the window, and the text survives until it is
 * sent or replaced. Layout takes two steps: FitBottomRow measures the translated controls, then
 * PlaceControls positions them from those measurements.
 */
#include "bbs/write/EditDlg.h"

#include "bbs/write/Posting.h"
#include "session/page/ViewStatus.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"
#include "session/view/FontMap.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr const char* kSection = "EditDialog";
constexpr int kMinWidth = 480, kMinHeight = 100;
constexpr int kButtonHeight = 24, kMargin = 8;
constexpr int kButtonGap = 4;       // between two buttons of the bottom row
constexpr int kButtonPadding = 16;  // around a button's text
constexpr int kTextBoxRight = 10;   // the text box ends this far from the right edge
constexpr int kTextBoxBottom = 40;  // ... and this far from the bottom, over a row of 24

// The text a button shows: its mnemonic marks are underlines, not characters.
QString ShownText(QString text) {
    // A double "&&" stands for a real ampersand, so it is parked as \x01 while the single marks
    // are removed. "A&&B(&C)" comes out as "A&B(C)".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The log is a Windows-style text file: every line ends in CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a CR gets no second one: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

// The file dialogs' filters, from the string table so that a language pack translates them.
constexpr int kReadFilter = 61327;
// The editor's questions and its refusal of a large file.
constexpr int kForcePasteQuestion = 61407, kAbandonQuestion = 61408, kTooLargeText = 61409;

// The two parts are joined without a separator, so g_programDir has to end in a slash.
std::string CEditDlg::PostLogPath() { return g_programDir + "user/mypost.txt"; }

CEditDlg::CEditDlg(CVexalView* view, QWidget* parent) : QDialog(parent), m_view(view) {
    setWindowTitle(U("文章编辑器"));
    setModal(false);
    m_edit = new QPlainTextEdit(this);
    SetControlId(m_edit, 1191);
    QFont font(ResolveFontFace(QStringLiteral("SimSun")));
    font.setPixelSize(14);
    font.setStyleHint(QFont::TypeWriter);
    m_edit->setFont(font);
    m_edit->installEventFilter(this);
    m_autoSaveBox = new QCheckBox(U("自动保存(&A)"), this);
    SetControlId(m_autoSaveBox, 1201);
    struct ButtonDef {
        int id;
        const char* text;
        void (CEditDlg::*action)();
    };
    // The order is the order on screen from right to left, and m_buttons uses the same indexes.
    // The entry at index 5 has no action because its click goes to the view, not to a method of
    // this class; moving it means changing the index in the separate connect below.
    const ButtonDef defs[8] = {
        {1147, "记录(&D)", &CEditDlg::OpenPostLog}, {2, "关闭(&C)", &CEditDlg::CloseEditor},
        {1079, "发表(F5)", &CEditDlg::Publish},     {1073, "保存(&S)", &CEditDlg::SaveFile},
        {1072, "读入(&R)", &CEditDlg::LoadFile},    {1119, "排版(&O)", nullptr},
        {1151, "放弃(&N)", &CEditDlg::Abandon},     {1076, "发送(&V)", &CEditDlg::SendText},
    };
    for (int i = 0; i < 8; ++i) {
        m_buttons[i] = new QPushButton(U(defs[i].text), this);
        // Push buttons in a QDialog are auto-default, so without this Enter could press one of
        // them while the focus is outside the text box.
        m_buttons[i]->setAutoDefault(false);
        SetControlId(m_buttons[i], defs[i].id);
        const auto action = defs[i].action;
        if (action)
            connect(m_buttons[i], &QPushButton::clicked, this,
                    [this, action] { (this->*action)(); });
    }
    connect(m_buttons[5], &QPushButton::clicked, this, [this] {
        if (m_view) m_view->AskWrapSettings();
    });
    m_autoSave = GetProfileInt(kSection, "AutoSave", 1) != 0;
    m_autoSaveBox->setChecked(m_autoSave);
    // Connected after setChecked, so restoring the stored state does not write it back to the
    // profile.
    connect(m_autoSaveBox, &QCheckBox::toggled, this, [this](bool on) {
        ReadControls();
        m_autoSave = on;
        WriteProfileInt(kSection, "AutoSave", on ? 1 : 0);
    });
    // Translation comes before FitBottomRow because the buttons are measured by the text they
    // show, and both come before setGeometry, which reads the minimum size set by FitBottomRow.
    TranslateDialog(this, kDialogId);
    FitBottomRow();
    const int left = GetProfileInt(kSection, "left", 273),
              top = GetProfileInt(kSection, "top", 269);
    const int right = GetProfileInt(kSection, "right", 752),
              bottom = GetProfileInt(kSection, "bottom", 499);
    // The fallback edges 273 and 752 give a width of 479, which the minimum of at least 480
    // raises.
    setGeometry(left, top, std::max(minimumWidth(), right - left),
                std::max(minimumHeight(), bottom - top));
}

// The child controls can still be read here, since Qt deletes them in the base destructors, after
// this body. Text left unsent goes to the log if the option is on; sent text was cleared by
// SendText and is not logged again.
CEditDlg::~CEditDlg() {
    ReadControls();
    if (g_options.AutoSaveEdit && !m_text.empty()) AppendToPostLog(m_text);
    const QRect r = geometry();
    WriteProfileInt(kSection, "left", r.left());
    WriteProfileInt(kSection, "top", r.top());
    // QRect::right() is one less than left plus width, so the sum is stored instead: left 100 and
    // width 600 store 700, and the constructor's right - left gives 600 back.
    WriteProfileInt(kSection, "right", r.left() + r.width());
    WriteProfileInt(kSection, "bottom", r.top() + r.height());
}

void CEditDlg::ReadControls() {
    m_text = QStringToGbk(m_edit->toPlainText());
    m_autoSave = m_autoSaveBox->isChecked();
}

void CEditDlg::LoadControls() {
    // setPlainText also resets the undo history and the cursor position.
    m_edit->setPlainText(GbkToQString(m_text));
    m_autoSaveBox->setChecked(m_autoSave);
}

bool CEditDlg::Ask(const QString& question) {
    if (m_ask) return m_ask(question);
    return QMessageBox::question(this, windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CEditDlg::SendText() {
    ReadControls();
    // The added line feed ends the last line, so "ab" is sent as "ab\n" and an empty box still
    // sends one line break.
    std::string text = m_text + "\n";
    if (!m_view) return;
    CVexalView& view = *m_view;
    const bool notEditing = view.Session().m_replayMode != 0 || !view.Session().m_connected ||
                            view.PageState() != PageEditor;
    const int termMode = view.Session().m_site.m_display.m_termMode;
    // The question is asked only when the option is on, the host is not in its editor and the
    // terminal mode is 2 or 3. A "no" returns before the text is logged, pasted or cleared.
    if (g_options.PasteConfirm && notEditing && (termMode == 2 || termMode == 3) &&
        !Ask(LoadLangQString(kForcePasteQuestion)))
        return;
    if (m_autoSaveBox->isChecked()) AppendToPostLog(text);
    view.PasteAnsiText(text);
    m_edit->setFocus();
    // The box has to be emptied along with m_text: the next ReadControls would otherwise bring the
    // sent text back, and the destructor could log it twice.
    m_text.clear();
    LoadControls();
}

void CEditDlg::SendKey(char byte) {
    if (m_view) SendReplyKeys(*m_view, std::string_view(&byte, 1));
}

// The text is handed over before the save key, as the key ends the host's editing. CloseEditor
// comes last and gives the keyboard back to the view.
void CEditDlg::Publish() {
    SendText();
    hide();
    if (m_view) m_view->Session().m_editDlgShown = 0;
    SendKey(kEditorSaveKey);
    CloseEditor();
}

void CEditDlg::Abandon() {
    if (!Ask(LoadLangQString(kAbandonQuestion))) return;
    if (!m_view) return;
    const bool maple = m_view->Session().m_site.m_siteType == SiteMaple;
    // Three bytes go out one by one: Ctrl-Q, "y" and the Enter byte on a Maple site, Ctrl-W, "a"
    // and the Enter byte elsewhere. The local text is not cleared and is still there when the
    // window is shown again.
    SendKey(maple ? '\x11' : '\x17');
    SendKey(maple ? 'y' : 'a');
    SendKey(m_view->Session().m_enterKey[0]);
    CloseEditor();
}

void CEditDlg::CloseEditor() {
    ReadControls();
    hide();
    if (!m_view) return;
    m_view->Session().m_editDlgShown = 0;
    m_view->activateWindow();
    m_view->setFocus();
}

// QDialog calls this for Escape and for the close box. The base version would hide the window but
// leave m_editDlgShown set and not focus the view.
void CEditDlg::reject() { CloseEditor(); }

void CEditDlg::LoadFile() {
    ReadControls();
    const QString path =
        m_chooseFile ? m_chooseFile(false)
                     : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    GbkToQString(LoadLangString(kReadFilter)));
    if (path.isEmpty()) return;
    // Only a regular file: a FIFO would hold the program, a device never end.
    std::string text;
    // The limit passed is 65535 bytes, so a file of exactly kMaxFileSize is already refused.
    if (!ReadRegularFile(QFile::encodeName(path).toStdString(), text,
                         std::size_t(kMaxFileSize) - 1)) {
        // Copied at once, because the string loading and Qt calls below may change errno.
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR) return;
        const QString refusal = why == EFBIG ? LoadLangQString(kTooLargeText)
                                             : QString::fromStdString(RegularFileError(why));
        if (m_tell)
            m_tell(refusal);
        else
            QMessageBox::information(this, windowTitle(), refusal);
        return;
    }
    // The file is read into a local string first, so a cancelled or refused load leaves the text
    // as it was. A successful one replaces the text and does not append.
    m_text = std::move(text);
    LoadControls();
}

void CEditDlg::SaveFile() {
    // The controls are read first: what was just typed is what the user wants saved.
    ReadControls();
    if (m_text.empty()) return;
    QString path =
        m_chooseFile ? m_chooseFile(true)
                     : QFileDialog::getSaveFileName(this, QString(), U("*.txt"),
                                                    GbkToQString(LoadLangString(kTextFileFilter)));
    if (path.isEmpty()) return;
    // Only a name without a suffix gets one: "note" becomes "note.txt", while "note.md" stays.
    if (QFileInfo(path).suffix().isEmpty()) path += U(".txt");
    // Line ends are passed on as the edit control gives them, without the CR that the log adds.
    WriteFileWhole(QFile::encodeName(path).toStdString(), m_text);
}

void CEditDlg::OpenPostLog() {
    const QString path = QString::fromStdString(PostLogPath());
    if (QFileInfo::exists(path)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    // The first post makes the file; until then the opener would fail without a word.
    const QString none = GbkToQString(LoadLangString(kNoPostLogText));
    if (m_tell)
        m_tell(none);
    else
        QMessageBox::information(this, windowTitle(), none);
}

void CEditDlg::AppendToPostLog(const std::string& gbkText) {
    // Never through a link, nor into a FIFO (OpenPrivateFile).
    const int fd = OpenPrivateFile(PostLogPath(), O_APPEND);
    if (fd < 0) return;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string host = m_view ? std::string(m_view->Session().m_site.Host()) : std::string();
    const std::string entry =
        "\r\n" + std::string(stamp) + "  @" + host + "\r\n" + WithCrLf(gbkText);
    // write may take only part of the entry, so the loop goes on from the first byte not yet
    // written.
    for (std::size_t at = 0; at < entry.size();) {
        const ssize_t n = ::write(fd, entry.data() + at, entry.size() - at);
        if (n <= 0) break;  // a full disk: the log is skipped, never the post
        at += std::size_t(n);
    }
    ::close(fd);
}

void CEditDlg::CentreOverOwner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    // The owner's rectangle is in its own coordinates while move() on a window takes screen ones.
    // With the owner's centre at (800, 600), a window of 480 by 100 goes to (560, 550).
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void CEditDlg::showEvent(QShowEvent* event) {
    // With an owner, each show centres the window again, so of the stored geometry only the size
    // has a lasting effect.
    CentreOverOwner();
    LoadControls();
    QDialog::showEvent(event);
    m_edit->setFocus();
}

void CEditDlg::hideEvent(QHideEvent* event) {
    // Runs however the window gets hidden, so m_text is current while it is out of sight and the
    // next showEvent can load the box from it.
    ReadControls();
    QDialog::hideEvent(event);
}

// The bottom row keeps the check box at the left and the buttons, right to left, at the right;
// each control is as wide as its (translated) text, and the window never gets narrower than
// the row or lower than the row under a usable text box.
void CEditDlg::FitBottomRow() {
    // A font 20 pixels high gives 28 here, unless the check box needs more; m_textBoxBottom then
    // becomes 40 - 24 + 28 = 44.
    m_rowHeight = std::max({kButtonHeight, m_buttons[0]->fontMetrics().height() + kMargin,
                            m_autoSaveBox->sizeHint().height()});
    int row = kMargin + m_autoSaveBox->sizeHint().width() + kMargin;
    for (int i = 0; i < 8; ++i) {
        m_buttonWidths[i] =
            m_buttons[i]->fontMetrics().horizontalAdvance(ShownText(m_buttons[i]->text())) +
            kButtonPadding;
        // The first button adds the right margin and the other seven a gap each: 8 + 7 * 4 = 36
        // pixels beyond the widths.
        row += m_buttonWidths[i] + (i ? kButtonGap : kMargin);
    }
    // A taller row than the usual 24 pixels pushes the text box's bottom up by as much.
    m_textBoxBottom = kTextBoxBottom - kButtonHeight + m_rowHeight;
    // With the usual row the height sum is 8 + 24 + 40 = 72, so kMinHeight decides. When a taller
    // row makes the sum decide, the text box still keeps the height of one row.
    setMinimumSize(std::max(kMinWidth, row),
                   std::max(kMinHeight, kMargin + m_rowHeight + m_textBoxBottom));
}

void CEditDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) return;
    // A new font or style changes the text widths, so the row is measured again. PlaceControls is
    // called directly because a window that is already large enough gets no resize event.
    FitBottomRow();
    PlaceControls();
}

void CEditDlg::PlaceControls() {
    const int w = width(), h = height();
    // At a width of 480 the box is 462 wide and ends at 470. The lower bound of 0 keeps a very
    // small window from giving a negative size.
    m_edit->setGeometry(kMargin, kMargin, std::max(0, w - kTextBoxRight - kMargin),
                        std::max(0, h - m_textBoxBottom - kMargin));
    const int y = h - kMargin - m_rowHeight;
    m_autoSaveBox->setGeometry(kMargin, y, m_autoSaveBox->sizeHint().width(), m_rowHeight);
    // Marks the right edge of the next button and moves left by its width and a gap each time, so
    // m_buttonWidths must have been filled by FitBottomRow.
    int right = w - kMargin;
    for (int i = 0; i < 8; ++i) {
        m_buttons[i]->setGeometry(right - m_buttonWidths[i], y, m_buttonWidths[i], m_rowHeight);
        right -= m_buttonWidths[i] + kButtonGap;
    }
}

void CEditDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

// Installed on the text box, so these keys arrive here before the box handles them. Returning true
// consumes the key; otherwise Ctrl+Enter could also act on the text.
bool CEditDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
        // tested. Ctrl is tested as a single bit and also counts when Shift is held.
        if (key->key() == Qt::Key_F5 || (ctrl && key->key() == Qt::Key_W) ||
            (ctrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))) {
            Publish();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_A) {
            m_edit->setFocus();
            m_edit->selectAll();
            m_edit->ensureCursorVisible();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The view is passed both as the session to work on and as the Qt parent, so it owns the editor
// and deletes it.
QWidget* CreateEditDlg(CVexalView* view) { return new CEditDlg(view, view); }
