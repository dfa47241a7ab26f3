#include "bbs/download/ViewDownloadSession.h"

#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "session/view/ViewBbsDuties.h"

#include <algorithm>

CAnsiEmulator& CViewDownloadSession::Emulator() { return m_view->Session().m_emu; }
CViewSTatus& CViewDownloadSession::Status() { return m_view->Session().m_status; }
int CViewDownloadSession::EffectiveState() const { return m_view->PageState(); }
bool CViewDownloadSession::IsLive() const {
    return m_view->Session().m_replayMode == 0 && m_view->Session().m_connected;
}
int CViewDownloadSession::Send(const char* bytes, int length) {
    return m_view->Session().CVexalSock::Send(bytes, length, 0);
}
std::string CViewDownloadSession::ProgramText(std::string_view keys) const {
    return m_view->ProgramText(keys);
}
std::uint8_t& CViewDownloadSession::AwaitingData() { return m_view->Session().m_awaitingData; }
std::uint8_t& CViewDownloadSession::ReplyPending() { return m_view->Session().m_replyPending; }
std::int64_t CViewDownloadSession::BytesReceived() const {
    return m_view->Session().m_bytesReceived;
}
bool CViewDownloadSession::ReceiveIdle() const {
    return m_view->Session().m_recvQueue.empty() && m_view->Session().m_emu.IsReady();
}
std::uint32_t CViewDownloadSession::BottomRowPasses() const {
    return m_view->Session().m_bottomRowPasses;
}
int CViewDownloadSession::TermWidth() const { return m_view->Session().m_termWidth; }
int CViewDownloadSession::TermHeight() const { return m_view->Session().m_termHeight; }
int CViewDownloadSession::SiteKind() const { return m_view->Session().m_site.m_siteType; }
std::string CViewDownloadSession::HostName() const {
    return std::string(m_view->Session().m_site.Host());
}
std::string CViewDownloadSession::SiteName() const {
    return std::string(m_view->Session().m_site.Name());
}
std::string CViewDownloadSession::FontFace() const {
    return std::string(FieldText(m_view->Session().m_site.m_display.m_fontFace));
}
const std::uint32_t* CViewDownloadSession::Palette() const {
    return m_view->Session().m_site.m_display.m_palette;
}
AnsiCopyOptions CViewDownloadSession::CopyOptions() const { return m_view->CopyOptions(); }
void CViewDownloadSession::SetDownloadRunning(bool on) { m_view->SetDownloadRunning(on); }

// As the view's message handling decides: with the automatic reply in force it answers only
// when replies are allowed and there is a text; otherwise the reply dialog takes it.
bool CViewDownloadSession::AnswersMessages() const {
    if (!g_viewBbsDuties) return false;
    if (g_viewBbsDuties->AutoReplyInForce())
        return g_options.IsAutoReply && !g_viewBbsDuties->AutoReplyText().empty();
    return g_options.MsgPopup;
}

// As the reply dialog declines: the reply key opens the site's answer line (a site of the KBS
// line takes no other key for its message), and the decline leaves it empty. The walk's own
// key may have opened that line already, the reply key then typed into it, so an erase comes
// between them. Line ends go as the site's Enter: a bare CR straight after the LF of the walk's
// last keys reads as nothing on such a site.
std::string CViewDownloadSession::MessageDeclineKeys() const {
    if (!g_viewBbsDuties) return "\n";
    const int kind = m_view->Session().m_site.m_siteType;
    std::string keys =
        g_viewBbsDuties->MessageReplyKey(kind) + "\b" + g_viewBbsDuties->MessageDeclineBytes(kind);
    std::replace(keys.begin(), keys.end(), '\r', '\n');
    return keys;
}
