/*
 * Builds the dialogs for opening a URL, looking up an IP address and offering an update, with
 * their controls created in code. Strings are GBK inside the program and QString in the widgets,
 * so text is converted each time it crosses that border. The constructors create the controls,
 * give them their ids and call TranslateDialog after that. The button handlers read the fields and
 * leave the work to UrlActions or LookupIpLocation.
 */
#include "web/WebDialogs.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "settings/LangPackUi.h"
#include "web/IpLocationDb.h"
#include "web/UrlActions.h"
#include "session/core/CommandIds.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog is the button's parent and also the context of the connection, so onClick cannot run
// after the dialog is gone. The button is returned so that a caller can make it the default.
QPushButton* AddButton(QWidget* dialog, QBoxLayout* row, int id, const char* text,
                       std::function<void()> onClick) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    SetControlId(button, id);
    QObject::connect(button, &QPushButton::clicked, dialog, std::move(onClick));
    row->addWidget(button);
    return button;
}

// Only creates the field: the caller must add it to a layout or set its geometry.
QLineEdit* AddEdit(QWidget* dialog, int id) {
    auto* edit = new QLineEdit(dialog);
    SetControlId(edit, id);
    return edit;
}

}  // namespace

// ---- CURLDlg ----

CURLDlg::CURLDlg(const std::string& url, QWidget* parent) : QDialog(parent), m_url(url) {
    setWindowTitle(QString::fromUtf8("打开URL"));
    auto* layout = new QVBoxLayout(this);
    m_edit = AddEdit(this, 1188);
    m_edit->setText(GbkToQString(m_url));
    layout->addWidget(m_edit);
    auto* openRow = new QHBoxLayout;
    AddButton(this, openRow, 1162, "&IE", [this] { OnOpenInIE(); });
    AddButton(this, openRow, 1163, "&http", [this] { OnOpenHttp(); });
    AddButton(this, openRow, 1164, "&ftp", [this] { OnOpenFtp(); });
    AddButton(this, openRow, 1165, "&telnet/bbs", [this] { OnOpenTelnet(); });
    layout->addLayout(openRow);
    auto* lowerRow = new QHBoxLayout;
    AddButton(this, lowerRow, 1166, "Copy", [this] { OnCopy(); });
    AddButton(this, lowerRow, 1167, "下载工具(&D)", [this] { OnDownloadTool(); });
    // As the default button it also answers the Enter key in the edit field.
    AddButton(this, lowerRow, 1, "连接(&O)", [this] { OnOK(); })->setDefault(true);
    AddButton(this, lowerRow, 2, "取消(&C)", [this] { reject(); });
    layout->addLayout(lowerRow);
    TranslateDialog(this, 1062);
}

// The user may have changed the text since the dialog opened, so each handler that uses m_url
// calls this first.
void CURLDlg::TakeText() { m_url = QStringToGbk(m_edit->text()); }

// A refused text leaves the dialog open, so the user can correct it or try another button.
void CURLDlg::CloseWhen(bool acted) {
    if (acted) accept();
}

void CURLDlg::OnOpenInIE() {
    TakeText();
    CloseWhen(UrlDlgOpenInIE(m_url));
}
void CURLDlg::OnOpenHttp() {
    TakeText();
    CloseWhen(UrlDlgOpenHttp(m_url));
}
void CURLDlg::OnOpenFtp() {
    TakeText();
    CloseWhen(UrlDlgOpenFtp(m_url));
}
void CURLDlg::OnOpenTelnet() {
    TakeText();
    CloseWhen(UrlDlgOpenTelnet(m_url));
}
void CURLDlg::OnOK() {
    TakeText();
    CloseWhen(UrlDlgOpenLink(m_url));
}

// Closes the dialog whether or not a command receiver is set; the test is needed because calling
// an empty std::function throws. m_url is brought up to date before the command goes out.
void CURLDlg::OnDownloadTool() {
    TakeText();
    if (m_sendCommand) m_sendCommand(ID_DOWNLOAD_TOOL);
    accept();
}

// The text goes through GBK and back, so the clipboard gets what the open buttons would use. The
// dialog stays open.
void CURLDlg::OnCopy() {
    TakeText();
    QGuiApplication::clipboard()->setText(GbkToQString(m_url));
}

// ---- CQueryIPDlg ----

CQueryIPDlg::CQueryIPDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("查询IP"));
    auto* layout = new QVBoxLayout(this);
    m_address = AddEdit(this, 1001);
    // The limit also cuts text set by the program, so a long clipboard text is shortened to 100
    // characters when it is filled in below.
    m_address->setMaxLength(100);
    m_result = AddEdit(this, 1002);
    m_result->setReadOnly(true);
    layout->addWidget(m_address);
    layout->addWidget(m_result);
    auto* row = new QHBoxLayout;
    AddButton(this, row, 1003, "查询", [this] { OnQuery(); })->setDefault(true);
    AddButton(this, row, 2, "退出", [this] { reject(); });
    layout->addLayout(row);
    TranslateDialog(this, 241);
    // The clipboard only fills the address field; the lookup waits for OnQuery. With FilterQueryIP
    // off, the text is taken over as it is.
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) {
        std::string address = QStringToGbk(clip);
        if (g_options.FilterQueryIP) address = FilterQueryIpText(address);
        m_address->setText(GbkToQString(address));
    }
}

// Unlike ShowIpLocation, this puts no message in place of an empty answer.
void CQueryIPDlg::OnQuery() {
    m_result->setText(GbkToQString(LookupIpLocation(QStringToGbk(m_address->text()))));
}

// ---- CShowIPDlg ----

CShowIPDlg::CShowIPDlg(QWidget* parent) : QDialog(parent, Qt::ToolTip) {
    // This window has no layout; ShowIpLocation sets the field's geometry by hand with each new
    // text.
    m_text = AddEdit(this, 1231);
    m_text->setReadOnly(true);
    // It shows while the mouse moves over the terminal: a tool-tip window is never made
    // active, so the keyboard stays with the session.
    setAttribute(Qt::WA_ShowWithoutActivating);
    TranslateDialog(this, 242);
}

// Sizes the window to the text and returns that text in GBK, but neither shows nor moves the
// window. The width relies on GBK taking two bytes for a Chinese character: the message for no
// match has 7 characters, so 14 bytes, which makes the window 126 pixels wide and the field 122.
std::string CShowIPDlg::ShowIpLocation(const std::string& ipText) {
    std::string place = LookupIpLocation(ipText);
    if (place.empty()) place = Utf8ToGbk("未找到相关记录");
    // Nine pixels per byte: a double-byte character is two columns of the terminal font.
    const int width = int(place.size()) * 9;
    setFixedSize(width, height());
    m_text->setGeometry(2, 2, width - 4, height() - 4);
    m_text->setText(GbkToQString(place));
    return place;
}

// ---- CUpdateDlg ----

void AskUpdateDownload(QWidget* parent, const std::string& whatsNewGbk,
                       std::function<void(bool)> answered) {
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed. The
    // answer arrives through finished: only Accepted gives true, so Escape or closing the window
    // counts as "no". answered is called without a test and must not be empty.
    auto* dialog = new CUpdateDlg(whatsNewGbk, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [answered = std::move(answered)](int result) { answered(result == QDialog::Accepted); });
    dialog->open();
}

// Does not wait for the user either; the box deletes itself once it is closed.
void ShowUpdateMessage(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vexal"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CUpdateDlg::CUpdateDlg(const std::string& whatsNewGbk, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("检查更新"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(QString::fromUtf8("检查到新版本，是否现在连接到主页下载？"), this);
    SetControlId(question, 61001);
    layout->addWidget(question);
    // The text comes from the update host, and a plain-text widget shows any markup in it as
    // ordinary characters.
    auto* text = new QPlainTextEdit(GbkToQString(whatsNewGbk), this);
    text->setReadOnly(true);
    SetControlId(text, 1273);
    layout->addWidget(text);
    auto* hint =
        new QLabel(QString::fromUtf8("点击按钮“是”，则到主页去下载升级包。点击“否”则跳过这次更新"
                                     "（以后仍然可以使用菜单“帮助 > 检查更新”进行更新）。"),
                   this);
    hint->setWordWrap(true);
    SetControlId(hint, 61002);
    layout->addWidget(hint);
    auto* row = new QHBoxLayout;
    // accept and reject set the result that AskUpdateDownload turns into true or false.
    AddButton(this, row, 1, "是(&Y)", [this] { accept(); })->setDefault(true);
    AddButton(this, row, 2, "否(&N)", [this] { reject(); });
    layout->addLayout(row);
    TranslateDialog(this, 261);
}
