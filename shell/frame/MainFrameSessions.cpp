// Session windows and their tabs.
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "session/core/StatusText.h"
#include "shell/frame/SwitchBar.h"
#include "shell/frame/FrameApplication.h"

#include <QFile>
#include <QMdiArea>
#include <QMenuBar>

#include <memory>

namespace {
constexpr int kTooManyWindowsText = 61438;  // "最多只能同时打开 200 个窗口，..."
// Duplicated sessions keep a login step count of 1 to 9 from the message.
constexpr int kMaxLoginSteps = 9;
}  // namespace

void CMainFrame::AddSessionWindow(CChildFrame* window) {
    if (!window || m_sessions.IndexOf(window) >= 0) return;
    const int index = m_sessions.Add(window);
    if (index < 0) return;
    if (window->m_view) window->m_view->Session().m_sessionId = m_sessions.m_serials[index];
    CSwitchTabCtrl* tabs = m_switchBar->GetTabCtrl();
    m_switchBar->ShowTabs(true);
    m_selectingTab = true;
    const int tab = tabs->addTab(window->GetTabTitle());
    tabs->setTabToolTip(tab, window->m_title);
    m_selectingTab = false;
    m_switchBar->SetMinTabWidth(g_options.TabWidMin);
    ScheduleSnap();  // a new window may need another frame size for whole cells
}

void CMainFrame::RemoveSessionWindow(CChildFrame* window) {
    const int index = m_sessions.Remove(window);
    if (index >= m_sessions.m_count + 1 || m_sessions.IndexOf(window) >= 0) return;
    CSwitchTabCtrl* tabs = m_switchBar->GetTabCtrl();
    if (index < tabs->count()) {
        m_selectingTab = true;
        tabs->removeTab(index);
        m_selectingTab = false;
    }
    if (m_sessions.m_count == 0) m_switchBar->ShowTabs(false);
    ScheduleCommandUpdate();
}

CVexalView* CMainFrame::FindViewBySerial(int serial) const {
    const int index = m_sessions.IndexOfSerial(serial);
    return index < 0 ? nullptr : m_sessions.m_windows[index]->m_view;
}

void CMainFrame::SelectTab(int index) {
    CSwitchTabCtrl* tabs = m_switchBar->GetTabCtrl();
    if (index < 0 || index >= tabs->count() || tabs->currentIndex() == index) return;
    m_selectingTab = true;
    tabs->setCurrentIndex(index);
    m_selectingTab = false;
}

void CMainFrame::ActivateWindowAt(int index) {
    if (static_cast<unsigned>(index) > static_cast<unsigned>(m_sessions.m_count)) {
        for (int i = 0; i < m_sessions.m_count; ++i)
            if (m_sessions.m_windows[i]) m_sessions.m_windows[i]->showMinimized();
        SelectTab(0);
    } else if (index < m_sessions.m_count && m_sessions.m_windows[index]) {
        CChildFrame* window = m_sessions.m_windows[index];
        if (window->isMinimized()) window->showNormal();
        m_mdiClient->setActiveSubWindow(window);
        window->raise();
        m_sessions.m_active = index;
        SelectTab(index);
    }
    if (!g_options.MenuVisible) ShowMenuBar(false);
    ShowActiveSessionPanes();
}

void CMainFrame::ShowActiveSessionPanes() {
    if (CVexalView* view = ActiveView()) {
        view->ShowSessionPanes();
    } else {
        SetStatusText(kPaneConnection, "");
        SetStatusText(kPaneCursor, "");
        SetStatusText(kPaneMouse, "");
    }
    // Another session's picture text goes; a text of the pane's own (a hot key that could not
    // be had) stays until a picture text comes.
    CChildFrame* child = ActiveChild();
    const QString picture = child ? child->m_pictureStatus : QString();
    if (m_pictureStatusShown || !picture.isEmpty()) {
        SetPaneText(kPanePicture, picture);
        m_pictureStatusShown = !picture.isEmpty();
    }
    ScheduleCommandUpdate();
}

void CMainFrame::ShowPictureStatus(const QString& text) {
    if (CChildFrame* child = ActiveChild()) child->m_pictureStatus = text;
    SetPaneText(kPanePicture, text);
    m_pictureStatusShown = !text.isEmpty();
}

void CMainFrame::OnChildActivated(CChildFrame* window) {
    const int index = m_sessions.IndexOf(window);
    if (index < 0) return;
    m_sessions.m_active = index;
    SelectTab(index);
    // The windows behind are covered, not hidden: each is told, so that it can let its back
    // buffer go.
    for (int i = 0; i < m_sessions.m_count; ++i)
        if (m_sessions.m_windows[i] && m_sessions.m_windows[i]->m_view)
            m_sessions.m_windows[i]->m_view->SetOnTop(i == index);
    window->ApplyTitle();  // a maximised window adds its title to the frame's, as "Vexal - [site]"
    ShowActiveSessionPanes();
}

CChildFrame* CMainFrame::ActiveChild() const {
    auto* active = qobject_cast<CChildFrame*>(m_mdiClient->activeSubWindow());
    if (active && m_sessions.IndexOf(active) >= 0) return active;
    const int index = m_sessions.m_active;
    return index >= 0 && index < m_sessions.m_count ? m_sessions.m_windows[index] : nullptr;
}

CVexalView* CMainFrame::ActiveView() const {
    CChildFrame* child = ActiveChild();
    return child ? child->m_view : nullptr;
}

void CMainFrame::RefreshTabs() {
    CSwitchTabCtrl* tabs = m_switchBar->GetTabCtrl();
    for (int i = 0; i < m_sessions.m_count && i < tabs->count(); ++i)
        if (m_sessions.m_windows[i]) tabs->setTabText(i, m_sessions.m_windows[i]->GetTabTitle());
}

void CMainFrame::MoveActiveTab(bool right) {
    const int active = m_sessions.m_active;
    if (m_sessions.m_count < 2 || active < 0 || active >= m_sessions.m_count) return;
    const int moved = m_sessions.MoveBy(active, right ? 1 : -1);
    RefreshTabs();
    SelectTab(moved);
}

LRESULT CMainFrame::OnOpenSessionWindow(WPARAM wParam, LPARAM lParam) {
    if (lParam > 1 || wParam == 0) return 0;
    std::unique_ptr<SiteRecord> owned;
    std::string replayPath;
    if (lParam == 0)
        owned.reset(reinterpret_cast<SiteRecord*>(wParam));
    else
        replayPath = reinterpret_cast<const char*>(wParam);

    if (m_closed) return 0;  // a request that arrives while the program is ending
    if (m_sessions.IsFull()) {
        ShellMessageBox(this, LoadLangUtf8(kTooManyWindowsText).c_str());
        return 0;
    }

    const bool firstWindow = m_sessions.m_count == 0;
    auto* window = new CChildFrame(owned ? *owned : SiteRecord(), m_mdiClient);
    CVexalView* view = window->m_view;
    if (g_shellHooks.viewCreated) g_shellHooks.viewCreated(view);
    view->Session().m_quickConnect = g_quickConnect;
    if (owned)
        window->m_title = GbkToQString(view->Session().m_site.Name());
    else
        window->m_title = QFile::decodeName(QByteArray::fromStdString(GetFileNamePart(replayPath)));
    owned.reset();
    window->ApplyTitle();
    // The frame's own title comes back while sessions are open; a maximised window adds its
    // title to it.
    if (firstWindow) setWindowTitle(QStringLiteral("Vexal"));
    m_mdiClient->addSubWindow(window);
    if (g_options.ChildDefaultMax || firstWindow)
        window->showMaximized();
    else
        window->show();
    AddSessionWindow(window);
    if (!g_options.MenuVisible) ShowMenuBar(false);
    view->SetUserDir(g_userProfile.m_userDir);

    if (replayPath.empty())
        view->Connect();
    else
        view->OpenCaptureFile(replayPath);
    m_mdiClient->setActiveSubWindow(window);
    view->setFocus();
    OnChildActivated(window);
    return 1;
}

LRESULT CMainFrame::OnDuplicateSession(WPARAM wParam, LPARAM lParam) {
    // The site is a heap copy that this handler owns (the view that asked may be gone).
    std::unique_ptr<SiteRecord> copy(reinterpret_cast<SiteRecord*>(wParam));
    if (!copy) return 1;
    if (lParam >= 1 && lParam <= kMaxLoginSteps)
        copy->m_autoLogin.m_count = static_cast<int>(lParam);
    OnOpenSessionWindow(reinterpret_cast<WPARAM>(copy.release()), 0);
    return 1;
}

LRESULT CMainFrame::OnChildClosed(bool hadFocus) {
    // No window is left to name a site: the frame's own title comes back.
    if (m_sessions.m_count == 0) setWindowTitle(QStringLiteral("Vexal"));
    // The toolkit hands the focus of a closed window on to the next control, which may be the
    // address box, where the next Alt+D would take it out again; the last window's focus goes
    // to the background instead, as in a frame of windows on the desktop.
    if (hadFocus && m_sessions.m_count == 0) m_mdiClient->setFocus();
    ApplyMenuVisible();
    // The window that closed wrote its last state ("disconnected"); the panes show the
    // session that is active now.
    ShowActiveSessionPanes();
    return 1;
}

LRESULT CMainFrame::OnSessionClosed(WPARAM serial) {
    if (g_shellHooks.scriptEventSerial)
        g_shellHooks.scriptEventSerial("OnSessionClose", static_cast<int>(serial));
    return 1;
}

void CMainFrame::FocusActiveSession() {
    activateWindow();
    if (CChildFrame* child = ActiveChild()) {
        m_mdiClient->setActiveSubWindow(child);
        if (child->m_view) child->m_view->setFocus();
    } else {
        m_mdiClient->setFocus();
    }
}
