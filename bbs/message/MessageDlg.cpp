/*
 * Asks the user to answer one received message and passes the result to the session view once.
 * Sending, declining and closing the window all end in Finish, where m_finished lets only the
 * first of them through. The reply edit is watched in two ways: eventFilter sees its keys before
 * the edit does, and EnforceLimit trims its text after each change. The view is held by a
 * QPointer, so it reads as null once the session is gone.
 */
#include "bbs/message/MessageDlg.h"

#include "bbs/message/BbsDialogs.h"
#include "bbs/message/BbsMacros.h"
#include "bbs/message/HistoryDlg.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The question before a message goes unanswered, from the string table.
constexpr int kNoAnswerText = 61400;
constexpr int kConfirmCaption = 61401;

}  // namespace

CMessageDlg::CMessageDlg(CVexalView* view, const CMessage& message, bool multiLine,
                         const QString& timeText, QWidget* parent)
    : QDialog(parent), m_view(view), m_message(message), m_multiLine(multiLine) {
    setWindowTitle(U("回答消息"));
    // The dialog deletes itself after closing, so it must be created with new, and no pointer to
    // it may be used once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The limit counts GBK bytes: a multi-line reply on an 80-column terminal may hold 960.
    // Without a view the single-line limit applies.
    m_limit = multiLine && view ? view->Session().m_termWidth * 12 : kSingleLineLimit;

    auto* sender = Named(new QLineEdit(GbkToQString(message.Sender()), this), 1040);
    sender->setReadOnly(true);
    auto* text = Named(new QPlainTextEdit(GbkToQString(message.Text()), this), 1041);
    text->setReadOnly(true);
    auto* time = Named(new QLabel(timeText, this), 1042);
    m_reply = Named(new QPlainTextEdit(this), 1253);
    m_reply->setTabChangesFocus(true);
    m_reply->installEventFilter(this);
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this] { EnforceLimit(); });

    auto* send = Named(new QPushButton(U("发送(^&Enter)"), this), 1);
    auto* decline = Named(new QPushButton(U("不回答(&C)"), this), 2);
    auto* history = Named(new QPushButton(U("消息纪录(&H)..."), this), 1025);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them; here Enter is left to eventFilter.
    send->setAutoDefault(false);
    decline->setAutoDefault(false);
    history->setAutoDefault(false);
    connect(send, &QPushButton::clicked, this, &CMessageDlg::OnSend);
    connect(decline, &QPushButton::clicked, this, &CMessageDlg::OnDecline);
    connect(history, &QPushButton::clicked, this, &CMessageDlg::OnHistory);

    auto* grid = new QGridLayout(this);
    grid->addWidget(sender, 0, 0);
    grid->addWidget(time, 0, 1);
    grid->addWidget(text, 1, 0, 1, 2);
    grid->addWidget(Named(new QLabel(U("回答："), this), 1403), 2, 0, 1, 2);
    grid->addWidget(m_reply, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(decline);
    buttons->addWidget(history);
    grid->addLayout(buttons, 4, 0, 1, 2);
    resize(460, 300);
    TranslateDialog(this, kDialogId);
}

QWidget* OpenMessageDlg(CVexalView* view, const CMessage& message, bool multiLine,
                        const QString& timeText) {
    auto* dialog = new CMessageDlg(view, message, multiLine, timeText, view);
    dialog->setWindowFlag(Qt::Window);
    // Modality has to be set before show; on a visible window it would not take effect until the
    // next show.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

void CMessageDlg::EnforceLimit() {
    const QString text = m_reply->toPlainText();
    if (int(QStringToGbk(text).size()) <= m_limit) return;
    // Cuts from the end by characters and measures in bytes, so no two-byte character is split: a
    // limit of 53 leaves 26 Chinese characters, since a 27th would need byte 54.
    QString cut = text;
    while (!cut.isEmpty() && int(QStringToGbk(cut).size()) > m_limit) cut.chop(1);
    // setPlainText emits textChanged, which would call this method again from within itself.
    const QSignalBlocker block(m_reply);
    m_reply->setPlainText(cut);
    // setPlainText puts the cursor at the start; without this the user would go on typing in front
    // of the text.
    m_reply->moveCursor(QTextCursor::End);
}

bool CMessageDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_reply && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            OnSend();
            return true;
        }
        if (enter) {
            // A multi-line reply takes line feeds until it holds more than ten.
            if (!m_multiLine || m_reply->toPlainText().count(QLatin1Char('\n')) > 10) {
                OnSend();
                return true;
            }
            // False hands the key on to the edit, which inserts the line feed. With ten in the
            // text Enter still adds the eleventh; the next Enter sends.
            return false;
        }
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
            m_reply->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CMessageDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    m_reply->setFocus();
}

// An empty reply is never sent as such: the user either confirms and declines, or says no and
// returns to the open dialog.
void CMessageDlg::OnSend() {
    const std::string reply = ReplyEditToWire(QStringToGbk(m_reply->toPlainText()));
    if (!reply.empty()) {
        Finish(true, reply);
        return;
    }
    if (BbsMessageBox(this, LoadLangUtf8(kNoAnswerText), LoadLangUtf8(kConfirmCaption),
                      BbsBoxIcon::Question))
        Finish(false, {});
}

void CMessageDlg::OnDecline() { Finish(false, {}); }

void CMessageDlg::OnHistory() {
    if (!m_view) return;
    // The empty first argument makes the history find its log by site and sender, the same parts
    // CMessage::Save names it by.
    CHistoryDlg history(std::string(), std::string(m_view->Session().m_site.Name()),
                        std::string(m_message.Sender()), m_view->UserDir(), this);
    history.DoModal();
}

void CMessageDlg::closeEvent(QCloseEvent* event) {
    // Closing the window is declining: the host's reply line must not stay open.
    if (!m_finished) Finish(false, {});
    event->accept();
}

// The flag is set before anything else happens because close leads back to closeEvent, which would
// otherwise decline a message just answered.
void CMessageDlg::Finish(bool send, const std::string& reply) {
    if (m_finished) return;
    m_finished = true;
    // The session may have closed while the dialog was open: then there is nobody to answer.
    if (m_view) m_view->SendMessageReply(send, reply);
    close();
}
