// The view's BBS automation duties: instant messages (announce, log, automatic reply, the
// reply dialog one at a time), quick leave, the attachment paste and upload page, chat text for
// the chat helper and the picture-hover delay.
#include "session/view/VexalView.h"

#include "platform/RegularFile.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"
#include "session/view/ViewBbsDuties.h"

#include <QDateTime>
#include <QMetaObject>

#include <cerrno>

namespace {

constexpr int kHoverStepMs = 100;

}  // namespace

void CVexalView::OnChunkFed() {
    if (m_session->m_replayMode != 0 || !m_sock.m_connected || m_status.m_state != PageMessage)
        return;
    // A chunk the emulator held back (a pause) leaves the state of the pass before it: the
    // same capture is handled once.
    if (!m_replies.TakeCapture(m_status.m_captureCount)) return;
    OnBbsMessage(g_viewBbsDuties && g_viewBbsDuties->AutoReplyInForce());
}

void CVexalView::OpenUploadDlg() {
    if (s_showUploadAttDlg) s_showUploadAttDlg(this, m_emu.GetRowText(1));
}

void CVexalView::OnBbsMessage(bool autoReplyMode) {
    if (g_pageStateHooks.mainFrame)
        PostMessage(g_pageStateHooks.mainFrame, WM_BBS_MESSAGE, ViewHandle(), 0);
    if (!g_viewBbsDuties) return;
    const ViewBbsDuties& bbs = *g_viewBbsDuties;
    const CMessage& message = m_status.m_message;
    LogMessage(message);
    const int kind = m_site.m_siteType;
    if (autoReplyMode) {
        const std::string text = bbs.AutoReplyText();
        if (g_options.IsAutoReply && !text.empty()) SendProgramText(bbs.AutoReplyBytes(kind, text));
        return;
    }
    if (!g_options.MsgPopup) return;
    // The dialog opens from the event loop, never inside the receive path, and one at a time:
    // a message that arrives while one is being answered waits its turn.
    if (m_replies.Push(message, m_status.m_multiLineReply != 0) && !m_msgDlg)
        QMetaObject::invokeMethod(
            this, [this] { ShowNextMessageDlg(); }, Qt::QueuedConnection);
}

void CVexalView::LogMessage(const CMessage& message) {
    if (!g_options.MsgRecord || !g_viewBbsDuties) return;
    errno = 0;
    if (g_viewBbsDuties->SaveMessage(message, m_site.Name(), m_userDir)) return;
    const int why = errno;
    QString text = QString::fromUtf8("消息未能记入消息纪录");
    if (why != 0) text += QString::fromUtf8("：") + QString::fromStdString(RegularFileError(why));
    ::SetStatusText(kPaneMessage, text);
}

void CVexalView::ShowNextMessageDlg() {
    if (m_msgDlg) return;
    const std::optional<CReplyQueue<CMessage>::Waiting> next = m_replies.Pop();
    if (!next) return;
    const auto& [message, multiLine] = *next;
    if (!m_sock.m_connected || m_session->m_replayMode || !g_viewBbsDuties) {
        m_replies.Clear();
        return;
    }
    m_replies.SetAnswered(message);
    SendProgramText(g_viewBbsDuties->MessageReplyKey(m_site.m_siteType));
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    m_msgDlg = s_openMessageDlg ? s_openMessageDlg(this, message, multiLine, time) : nullptr;
    if (!m_msgDlg) {
        // No dialog to answer with: decline at once so the host's reply line is closed.
        m_msgDlg = this;
        SendMessageReply(false);
    }
}

void CVexalView::SendMessageReply(bool send, const std::string& replyGbk) {
    if (!m_msgDlg) return;
    const int kind = m_site.m_siteType;
    if (m_sock.m_connected && g_viewBbsDuties) {
        const ViewBbsDuties& bbs = *g_viewBbsDuties;
        if (send) {
            SendProgramText(bbs.MessageReplyBytes(kind, replyGbk));
            CMessage& answered = m_replies.Answered();
            answered.m_direction = 1;
            answered.SetText(bbs.CutMessageReply(replyGbk));
            LogMessage(answered);
        } else {
            SendProgramText(bbs.MessageDeclineBytes(kind));
        }
    }
    m_msgDlg = nullptr;
    if (!m_replies.Empty())
        QMetaObject::invokeMethod(
            this, [this] { ShowNextMessageDlg(); }, Qt::QueuedConnection);
}

void CVexalView::QuickAway() {
    if (!m_sock.m_connected || m_session->m_replayMode) return;
    if (s_scriptQuickAway && s_scriptQuickAway(m_session->m_sessionId, g_options.AutoMailBack))
        return;
    if (g_viewBbsDuties)
        SendProgramText(g_viewBbsDuties->QuickAwayMacro(m_site.m_siteType, PageState(),
                                                        g_options.AutoMailBack));
}

void CVexalView::SendAttachment(const std::string& path, const std::string& content) {
    if (!m_sock.m_connected || m_session->m_replayMode || !g_viewBbsDuties) return;
    m_sock.Send(g_viewBbsDuties->AttachmentMime(path, content));
}

// ---- picture hover ----

void CVexalView::StartPictureHover() {
    m_hot.ResetHoverTime();
    m_timers.SetTimer(ID_TIMER_HOVER, kHoverStepMs);
}

void CVexalView::StopPictureHover() {
    m_hot.ResetHoverTime();
    m_timers.KillTimer(ID_TIMER_HOVER);
}

void CVexalView::OnHoverTimer() {
    if (m_hot.AddHoverTime(kHoverStepMs) < g_options.PicHoverTime) return;
    StopPictureHover();
    if (s_previewHoverPicture) s_previewHoverPicture(this);
}
