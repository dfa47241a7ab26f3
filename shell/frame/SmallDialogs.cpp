/*
 * Implements five modal dialogs whose DoModal blocks until the window ends and reports IDOK or
 * IDCANCEL; the caller then reads the result from the object. The four QDialog classes build their
 * widgets in the constructor, give controls their ids and call ShellTranslateDialog last. Tip,
 * password and input text is kept in the members as GBK bytes and converted to QString at the
 * widgets, while file paths stay in the file system's encoding. The tip dialog also carries its
 * reading position, file time and start-up choice from one run to the next in the "Tip" profile
 * section.
 */
#include "shell/frame/SmallDialogs.h"

#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "shell/frame/ShellDeps.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr int kTipHeadingText = 108;
// These two messages are shown through m_tip, which is decoded as GBK, so plain ASCII comes
// through unchanged.
constexpr const char* kTipNoFile = "Tips file does not exist in the prescribed directory";
constexpr const char* kTipReadError = "Trouble reading the tips file";
constexpr int kTipMaxBytes = 999;

bool IsSkippedTipLine(const char* line) {
    // Only the first byte decides: blank lines, lines starting with ';' and also indented lines
    // are passed over, so a tip has to start in the first column.
    return line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' ||
           line[0] == ';' || line[0] == '\0';
}

// The change time of the file as ctime's text without its trailing white space.
std::string FileTimeStamp(std::FILE* file) {
    // The time is taken from the open descriptor, not from the path, so it belongs to the very
    // file the tips are read from.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return {};
    char buffer[64] = {};
    const std::time_t when = info.st_mtime;
    // ctime_r writes up to 26 bytes and ends the text with a newline, which the loop below removes
    // before the stamp is stored and compared.
    if (!ctime_r(&when, buffer)) return {};
    std::string text(buffer);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

}  // namespace

QString ProgramVersionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(VEXAL_VERSION_MAJOR)
        .arg(VEXAL_VERSION_MINOR)
        .arg(VEXAL_VERSION_PATCH);
}

// ---------------------------------------------------------------- about box

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD100"));
    setWindowTitle(U("关于 Vexal"));
    m_versionText = ProgramVersionText();
    const std::string stamp = GetExeTimestampText();
    m_versionText += QStringLiteral("\t build: ") + QString::fromStdString(stamp);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    // The program's name and the build's version: no language changes it.
    auto* title = new QLabel(QStringLiteral("Vexal V") + ProgramVersionText(), this);
    title->setObjectName(QStringLiteral("ctl1280"));
    m_titleFont = QFont(QStringLiteral("tahoma"));
    m_titleFont.setPixelSize(16);
    m_titleFont.setBold(true);
    m_titleFont.setStyleHint(QFont::SansSerif);
    title->setFont(m_titleFont);
    auto* versionLabel = new QLabel(U("版本号："), this);
    ShellControlId(versionLabel, 61001);
    auto* version = new QLabel(m_versionText, this);
    ShellControlId(version, 1281);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* notice = new QLabel(U("Vexal 是一个中文 BBS 终端程序，为 Linux 桌面而作。\n"
                                "本程序按“原样”提供，不附带任何担保。"),
                              this);
    ShellControlId(notice, 61002);
    auto* thanks1 =
        new QLabel(U("感谢 Qt、CPython、libpng、zlib、OpenCC、PuTTY (plink) 的作者。"), this);
    ShellControlId(thanks1, 61003);
    auto* thanks2 = new QLabel(U("感谢所有测试和反馈问题的站友。"), this);
    ShellControlId(thanks2, 61004);
    auto* ok = new QPushButton(U("确定(&O)"), this);
    ShellControlId(ok, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(icon);
    auto* headText = new QVBoxLayout;
    headText->addWidget(title);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(versionLabel);
    versionRow->addWidget(version, 1);
    headText->addLayout(versionRow);
    head->addLayout(headText, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(notice);
    layout->addWidget(thanks1);
    layout->addWidget(thanks2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Called last, when all controls exist and carry their ids.
    ShellTranslateDialog(this, 100);
}

// Qt reports 1 for accepted and 0 for rejected, while callers expect 1 or 2, hence the mapping.
// Esc and the close button give IDCANCEL.
int CAboutDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// ---------------------------------------------------------------- tip of the day

CTipDlg::CTipDlg(const std::string& tipsPath, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD103"));
    setWindowTitle(U("每日技巧"));
    // The default of 1 leaves the check box ticked when no choice has been stored yet.
    m_startup = GetProfileInt("Tip", "StartUp", 1);
    long position = GetProfileInt("Tip", "FilePos", 0);
    // Only a regular file: a FIFO in its place would hold the start.
    const int fd = OpenRegularFile(tipsPath);
    m_file = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
    // here. Otherwise the fclose in StorePosition closes both.
    if (fd >= 0 && !m_file) ::close(fd);
    if (!m_file) {
        m_tip = kTipNoFile;
    } else {
        const std::string stamp = FileTimeStamp(m_file);
        // A stored offset is meaningful only in the file it was measured in. Once the change time
        // differs, reading restarts at 0, as the old offset could fall in the middle of a line.
        if (stamp != GetProfileString("Tip", "TimeStamp", "", 0)) {
            WriteProfileString("Tip", "TimeStamp", stamp);
            position = 0;
        }
        // An offset past the end is no error for fseek: NextTip then meets the end of the file and
        // wraps to the start. After the error branch the file stays open, so the next button still
        // works.
        if (position < 0 || std::fseek(m_file, position, SEEK_SET) != 0) {
            m_tip = kTipReadError;
        } else {
            // Only fills m_tip, since the label does not exist yet; ShowTip displays it at the end
            // of the constructor.
            NextTip();
        }
    }

    m_heading = new QWidget(this);
    ShellControlId(m_heading, 1000);
    m_heading->setMinimumHeight(48);
    m_tipLabel = new QLabel(this);
    ShellControlId(m_tipLabel, 1004);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tipLabel->setAutoFillBackground(true);
    m_tipLabel->setMargin(10);
    m_tipLabel->setMinimumSize(360, 120);
    // Background and text colour are set as a pair, so that a dark desktop palette cannot put
    // light text on the white area.
    QPalette white = m_tipLabel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    m_tipLabel->setPalette(white);
    m_startupBox = new QCheckBox(U("每次启动时显示(&S)"), this);
    ShellControlId(m_startupBox, 1017);
    m_startupBox->setChecked(m_startup != 0);
    // Only the member follows the box; accept() writes it to the profile.
    connect(m_startupBox, &QCheckBox::toggled, this, [this](bool on) { m_startup = on ? 1 : 0; });
    m_nextButton = new QPushButton(U("下一帖(&N)"), this);
    ShellControlId(m_nextButton, 1003);
    m_nextButton->setEnabled(m_file != nullptr);
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        NextTip();
        ShowTip();
    });
    auto* close = new QPushButton(U("关闭(&C)"), this);
    ShellControlId(close, IDOK);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    auto* frame = new QVBoxLayout;
    frame->setSpacing(0);
    frame->addWidget(m_heading);
    frame->addWidget(m_tipLabel, 1);
    layout->addLayout(frame, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_startupBox);
    row->addStretch(1);
    row->addWidget(m_nextButton);
    row->addWidget(close);
    layout->addLayout(row);
    ShowTip();
    ShellTranslateDialog(this, 103);
}

// Covers a dialog destroyed without having gone through done(); after done() this call finds no
// file and does nothing.
CTipDlg::~CTipDlg() { StorePosition(); }

void CTipDlg::StorePosition() {
    if (!m_file) return;
    // fgets has consumed the shown tip, so the offset is that of the line after it. If ftell fails
    // (-1), the stored value is left alone.
    const long position = std::ftell(m_file);
    if (position >= 0) WriteProfileInt("Tip", "FilePos", static_cast<int>(position));
    std::fclose(m_file);
    // The null pointer makes a second StorePosition harmless and turns a later NextTip into a
    // no-op instead of a read from a closed file.
    m_file = nullptr;
}

// QDialog's accept() and reject() both end here, so the position is kept however the user closes
// the window.
void CTipDlg::done(int result) {
    StorePosition();
    QDialog::done(result);
}

int CTipDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CTipDlg::NextTip() {
    if (!m_file) return;
    // The extra byte is for the terminator. A line longer than 999 bytes arrives in pieces: of
    // 1500 bytes, the first 999 make this tip and the next read continues with the remaining 501.
    char line[kTipMaxBytes + 1];
    // A file without any tip line must not be searched for ever: two passes over it at most.
    int wraps = 0;
    for (;;) {
        if (std::fgets(line, sizeof line, m_file)) {
            if (IsSkippedTipLine(line)) continue;
            m_tip = line;
            return;
        }
        // The first failed read makes wraps 1 and rewinds; the second makes it 2 and gives up with
        // an empty tip. Starting behind the last tip thus still finds the first one, and a file
        // with a single tip shows it again.
        if (++wraps > 1) {
            m_tip.clear();
            return;
        }
        // fgets also returns null on a read error, and fseek alone resets only the end-of-file
        // mark, not the error mark.
        std::clearerr(m_file);
        if (std::fseek(m_file, 0, SEEK_SET) != 0) {
            // m_tip is left as it was, so the previous tip stays on display.
            ShellMessageBox(this, kTipReadError);
            return;
        }
    }
}

void CTipDlg::ShowTip() {
    // Trimming drops the line end that fgets leaves in m_tip.
    if (m_tipLabel) m_tipLabel->setText(GbkToQString(m_tip).trimmed());
}

void CTipDlg::accept() {
    // This runs done() and so stores the reading position before the start-up choice is written.
    // Leaving with Esc skips this method, and a changed check box is then not saved.
    QDialog::accept();
    WriteProfileInt("Tip", "StartUp", m_startup);
}

// The dialog itself paints the heading. m_heading is a plain child that only reserves the space in
// the layout and paints no background of its own, so what is drawn beneath it stays visible.
void CTipDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_heading) return;
    QPainter painter(this);
    const QRect area = m_heading->geometry();
    painter.fillRect(area, Qt::white);
    const QPixmap bulb = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
    // Centres the icon vertically: in a 48 pixel high heading a 32 pixel icon starts (48 - 32) / 2
    // = 8 pixels down.
    painter.drawPixmap(area.topLeft() + QPoint(8, (area.height() - bulb.height()) / 2), bulb);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The 16 pixels are the icon's left margin of 8 plus a gap of 8; with a 32 pixel icon the text
    // starts at 48.
    const QRect textArea = area.adjusted(bulb.width() + 16, 0, 0, 0);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     HeadingText());
}

QString CTipDlg::HeadingText() const { return GbkToQString(LoadLangString(kTipHeadingText)); }

// ---------------------------------------------------------------- lock dialog

CLockDlg::CLockDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD163"));
    setWindowTitle(U("离开状态"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(U("Vexal "
                              "已进入离开状态，并启用了自动回复。\nVexal被手工或自动锁定，请输入Vex"
                              "al用户密码解锁。(缺省用户无密码。)"),
                            this);
    text->setWordWrap(true);
    ShellControlId(text, 61001);
    auto* group = new QGroupBox(U("口令"), this);
    ShellControlId(group, 61002);
    m_edit = new QLineEdit(group);
    ShellControlId(m_edit, 1008);
    m_edit->setEchoMode(QLineEdit::Password);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_edit);
    auto* ok = new QPushButton(U("我回来了(&U)"), this);
    ShellControlId(ok, IDOK);
    ok->setDefault(true);
    // As the default button it also answers Enter, so click and key both go through the password
    // check in accept().
    connect(ok, &QPushButton::clicked, this, &CLockDlg::accept);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    layout->addLayout(top);
    layout->addWidget(group);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    ShellTranslateDialog(this, 163);
}

int CLockDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CLockDlg::accept() {
    // The comparison is on GBK bytes, the form m_password is given in. A mismatch simply leaves
    // the dialog open, with the attempt kept in m_input; an empty m_password matches an empty
    // field.
    m_input = QStringToGbk(m_edit->text());
    if (m_input == m_password) QDialog::accept();
}

// QDialog turns Esc into reject(), so the empty body keeps the dialog open.
void CLockDlg::reject() {}

// Removing the close-button hint does not stop a window manager's close request or a call to
// close(); those arrive here and are refused.
void CLockDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

// ---------------------------------------------------------------- one-line input

CGetStrDlg::CGetStrDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD168"));
    setWindowTitle(U("输入一个字符串"));
    m_edit = new QLineEdit(this);
    ShellControlId(m_edit, 1014);
    m_edit->setMinimumWidth(280);
    // m_text is updated while typing and not on OK, so after IDCANCEL it can hold the abandoned
    // text; callers must check the result before using it.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_text = QStringToGbk(text); });
    auto* buttons = new QDialogButtonBox(this);
    ShellControlId(buttons->addButton(U("确定"), QDialogButtonBox::AcceptRole), IDOK);
    ShellControlId(buttons->addButton(U("取消"), QDialogButtonBox::RejectRole), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    ShellTranslateDialog(this, 168);
}

int CGetStrDlg::DoModal() {
    // m_text is also the input: what the caller puts there before DoModal is the text the field
    // starts with.
    m_edit->setText(GbkToQString(m_text));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------- file dialog

std::string* CFileDialogEx::s_scriptedAnswer = nullptr;

// Null is accepted for the extension, the name and the filter. The first two become empty strings,
// because a std::string must not be built from a null pointer.
CFileDialogEx::CFileDialogEx(bool openFileDialog, const char* defaultExt, const char* fileName,
                             unsigned flags, const char* filter, QWidget* parent)
    : m_open(openFileDialog), m_defaultExt(defaultExt ? defaultExt : ""),
      m_initialName(fileName ? fileName : ""), m_flags(flags), m_filters(ConvertFilter(filter)),
      m_parent(parent) {}

// The string table gives GBK, but ConvertFilter reads UTF-8.
std::string FileFilter(FileFilterText id) { return GbkToUtf8(LoadLangString(id)); }

QStringList CFileDialogEx::ConvertFilter(const char* filter) {
    QStringList result;
    if (!filter) return result;
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    // Takes the parts in pairs and stops at the empty text left by the closing "||".
    // "Text|*.txt;*.log|All|*||" splits into six parts and gives "Text (*.txt *.log)" and "All
    // (*)". A last text without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses at the end of each filter.
        result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

std::string CFileDialogEx::GetFileExt() const {
    const std::size_t slash = m_path.find_last_of('/');
    const std::size_t dot = m_path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/notes" has its dot at 2 and its slash
    // at 4 and gives an empty result. "/a.b/x.tar.gz" gives "gz", without the dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return m_path.substr(dot + 1);
}

int CFileDialogEx::DoModal() {
    // The string is read anew on each call and stays owned by whoever set the pointer.
    if (s_scriptedAnswer) {
        m_path = *s_scriptedAnswer;
        return m_path.empty() ? IDCANCEL : IDOK;
    }
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Opening requires a file that exists; saving must also accept a new name.
    dialog.setFileMode(m_open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_filters.isEmpty()) dialog.setNameFilters(m_filters);
    if (!m_defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(m_defaultExt));
    QFileDialog::Options options;
    // The sense is reversed: Qt asks before overwriting unless told not to, so a missing
    // OFN_OVERWRITEPROMPT switches the question off. The other flags have no effect here.
    if (!(m_flags & OFN_OVERWRITEPROMPT) && !m_open) options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    // The name field is the initial name alone; a wildcard stays a filter, not a name.
    const QString initial = QFile::decodeName(QByteArray::fromStdString(m_initialName));
    if (!initial.isEmpty() && !initial.contains(QLatin1Char('*'))) dialog.selectFile(initial);
    // On cancel m_path is not touched, so GetPathName() returns a new path only after IDOK.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    // Reverses the decodeName used for the initial name, giving the path back as file system
    // bytes.
    m_path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return IDOK;
}
