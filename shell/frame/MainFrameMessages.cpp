// The main frame's side of the instant messages and the chat helper: WM_BBS_MESSAGE (sound,
// bring forward or flash), WM_CHAT_TEXT, the history, attachment and chat-helper commands, and
// the hooks through which the session views open the reply dialog.
#include "bbs/message/BbsMacros.h"
#include "bbs/message/BbsViewDuties.h"
#include "bbs/message/ChatDlg.h"
#include "bbs/write/EditDlg.h"
#include "bbs/write/NewPostTyper.h"
#include "bbs/message/HistoryDlg.h"
#include "bbs/message/MessageDlg.h"
#include "bbs/message/MessageLog.h"
#include "bbs/write/UploadAttDlg.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/desktop/Sound.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"

#include <QApplication>

void CMainFrame::InstallMessageHandling() {
    g_pageStateHooks.mainFrame = this;
    InstallBbsViewDuties();
    CVexalView::s_programIdleSeconds = &g_idleSeconds;
    CVexalView::s_openMessageDlg = OpenMessageDlg;
    CVexalView::s_createEditDlg = CreateEditDlg;
    InstallPastedPostTyper();
    CVexalView::s_showUploadAttDlg = ShowUploadAttDlg;
    if (!g_chatDlg) g_chatDlg = new CChatDlg(this);
    // The views outlive nothing of the frame: once it is gone they have nobody to tell.
    connect(this, &QObject::destroyed, [] {
        g_pageStateHooks.mainFrame = nullptr;
        CVexalView::s_programIdleSeconds = nullptr;
        CVexalView::s_createEditDlg = nullptr;
        CVexalView::s_typeMaplePost = nullptr;
        CVexalView::s_showUploadAttDlg = nullptr;
    });
}

CChildFrame* CMainFrame::FindChildOfView(const void* view) const {
    for (int i = 0; i < m_sessions.m_count; ++i)
        if (m_sessions.m_windows[i] && m_sessions.m_windows[i]->m_view == view)
            return m_sessions.m_windows[i];
    return nullptr;
}

LRESULT CMainFrame::OnBbsMessage(WPARAM viewHandle) {
    // A temporary automatic reply answers the message; it is not announced.
    if (g_autoReplyOn) return 1;
    if (g_options.MsgPlayWave) PlayWaveFile(g_options.MsgWaveFile);
    CChildFrame* child = FindChildOfView(reinterpret_cast<const void*>(viewHandle));
    if (g_options.PopupOnMsg && child) {
        ActivateWindowAt(m_sessions.IndexOf(child));
        if (isMinimized()) showNormal();
        show();
        raise();
        activateWindow();
        if (!isActiveWindow()) QApplication::alert(this);
    } else if (!isActiveWindow()) {
        // The caption flashes until the frame is activated; the tray icon joins in here once
        // the frame has one.
        QApplication::alert(this);
        m_timers.SetTimer(ID_TIMER_FLASH, 500);
    }
    return 1;
}

LRESULT CMainFrame::OnChatText(WPARAM fiftieths, LPARAM text) {
    CVexalView* view = ActiveView();
    if (fiftieths == 0 || !g_chatDlg || !text || !view || !view->Session().m_connected ||
        view->Session().m_replayMode != 0 || view->PageState() != PageChatRoom)
        return 1;
    g_chatDlg->OnReceivedText(reinterpret_cast<const char*>(text), static_cast<int>(fiftieths));
    return 1;
}

void CMainFrame::OnMessageHistory() {
    const std::string& userDir = g_userProfile.m_userDir;
    const std::string initial = userDir + "*.msg";
    CFileDialogEx dialog(true, "msg", initial.c_str(), CFileDialogEx::OFN_HIDEREADONLY,
                         FileFilter(kMessageFileFilter).c_str(), this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    if (!IsFileInsideFolder(path, userDir)) {
        constexpr int kForeignLog = 61441;  // "不能打开别人的纪录!"
        ShellErrorBox(this, LoadLangUtf8(kForeignLog).c_str(),
                      LoadLangUtf8(kErrorCaptionText).c_str());
        return;
    }
    CHistoryDlg history(path, std::string(), std::string(), userDir, this);
    history.DoModal();
}

void CMainFrame::OnPasteFileAsAttachment() {
    CVexalView* view = ActiveView();
    if (!view || view->PageState() != PageEditor) return;
    CFileDialogEx dialog(true, nullptr, nullptr, 0, FileFilter(kAllFilesFilter).c_str(), this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    std::string content, error, caption;
    bool stop = false;
    if (!ReadAttachmentFile(path, content, error, caption, stop)) {
        ShellMessageBox(this, error.c_str(), caption.c_str());
        return;
    }
    view->SendAttachment(path, content);
}

void CMainFrame::OnChatHelper() {
    CVexalView* view = ActiveView();
    if (!g_chatDlg || !view) return;
    g_chatDlg->SetView(view);
    // Made once at start-up, the helper is opened anew in the language chosen since.
    if (!g_chatDlg->isVisible()) g_chatDlg->Retranslate();
    g_chatDlg->show();
    g_chatDlg->raise();
}
