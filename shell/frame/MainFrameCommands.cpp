// The main frame's command dispatch: one case per command id. Pieces that add commands add
// their case here (and, where the item needs it, a line in QueryCommand).
#include "bbs/write/BoardCommands.h"
#include "shell/frame/BbsCommands.h"
#include "bbs/download/DownloadDialogs.h"
#include "bbs/write/EditDlg.h"
#include "bbs/write/PostDlg.h"
#include "bbs/write/SearchDlg.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/LinkOpen.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/app/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "shell/frame/SwitchBar.h"
#include "shell/app/VexalApp.h"
#include "shell/frame/ViewCalls.h"

#include <QApplication>
#include <QFile>

#include <QMdiArea>
#include <QMenuBar>
#include <QToolBar>

namespace {

constexpr int kReplayFrameTitle = 61240;   // the frame's title once a terminal file is shown

void OpenPostLog(QWidget* parent) {
    const std::string path = CEditDlg::PostLogPath();
    if (QFile::exists(QString::fromStdString(path))) OpenLocalFile(path);
    else ShellMessageBox(parent, GbkToUtf8(LoadLangString(CEditDlg::kNoPostLogText)).c_str());
}

bool IsBarCommand(int id) {
    return id == ID_VIEW_BBS_BAR || id == ID_VIEW_SWITCH_BAR || id == ID_VIEW_ASCII_BAR ||
           id == ID_VIEW_STATUS_BAR || id == ID_VIEW_TOOLBAR || id == ID_VIEW_CUSTOM_BAR;
}

// Commands whose handlers live in pieces that are not built in: greyed out until they are.
bool IsHandledHere(int id) {
    switch (id) {
    case ID_APP_ABOUT: case ID_APP_EXIT: case ID_TIP_OF_DAY: case ID_TIP_OF_DAY_OLD:
    case ID_RECONNECT: case ID_OPEN_TERMINAL_FILE: case ID_NEXT_WINDOW: case ID_NEXT_WINDOW_KEY:
    case ID_PREV_WINDOW: case ID_TAB_LEFT: case ID_TAB_RIGHT: case ID_VIEW_MENU_BAR:
    case ID_ALWAYS_ON_TOP: case ID_SCRIPT_PANE: case ID_OPTIONS_RELOAD: case ID_OPTIONS_SAVE:
    case ID_OPTIONS_AUTOSAVE: case ID_ALPHA_DOWN: case ID_ALPHA_UP: case ID_FILE_CLOSE:
    case ID_WINDOW_CASCADE: case ID_WINDOW_TILE: case 32903: case 32904: case 33003: case 34203: case 32866:
    case ID_LOCK_SCREEN: case 32946: case 32884: case 34211: case 32923: case kCmdDownloadArticle: case kCmdBatchDownload:
    case ID_MESSAGE_HISTORY: case ID_PASTE_ATTACHMENT: case ID_CHAT_HELPER: case ID_KEY_F10: case ID_KEY_F1:
    case ID_CUSTOM_EDIT: case ID_CUSTOM_EDIT_BUTTON: case ID_ADDRESS_GO: case ID_ADDRESS_FOCUS: case ID_ADDRESS_BOX:
    case ID_TOGGLE_EDITOR: case ID_POST_ARTICLE: case ID_BOARD_SEARCH:
    case ID_IP_MARKING:
        return true;
    default:
        return IsBarCommand(id) || IsBoardCommand(id) || CMainFrame::IsScreenCommand(id) || (id >= ID_WINDOW_1 && id <= ID_WINDOW_9) ||
               (id >= ID_FAVORITE_FIRST && id <= ID_FAVORITE_LAST);
    }
}

// Commands that act on the active session.
bool NeedsSession(int id) {
    return id == ID_FILE_CLOSE || id == ID_QUICK_LEAVE || id == ID_EDIT_COPY || id == ID_COPY_COLOUR ||
           id == ID_EDIT_PASTE || id == ID_PASTE_COLOUR || id == ID_SELECT_RECT;
}

}  // namespace

void CMainFrame::OnCommand(int id) {
    // Whatever the command changed, the tool-bar buttons show it.
    ScheduleCommandUpdate();
    // A key or a script may ask for a BBS command its menu shows greyed.
    if (IsRuledBbsCommand(id) && !QueryCommand(id).enabled) return;
    if (theApp.OnCommand(id)) return;
    if (OnDesktopCommand(id)) return;
    if (IsScreenCommand(id)) {
        ApplyBarPreset(id);
        return;
    }
    auto toggle = [this](QWidget* bar) { ToggleBar(bar); };
    if (IsBoardCommand(id)) {
        if (CVexalView* view = ActiveView()) RunBoardCommand(*view, id);
        return;
    }
    switch (id) {
    case ID_APP_EXIT: close(); return;
    case ID_OPEN_TERMINAL_FILE: {
        CFileDialogEx dialog(true, "vxt", "*.vxt", CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                             FileFilter(kTerminalFileFilter).c_str(), this);
        if (dialog.DoModal() != IDOK) return;
        const std::string path = dialog.GetPathName();
        if (OnOpenSessionWindow(reinterpret_cast<WPARAM>(path.c_str()), 1))
            setWindowTitle(GbkToQString(LoadLangString(kReplayFrameTitle)));
        return;
    }
    case ID_NEXT_WINDOW:
    case ID_NEXT_WINDOW_KEY:
        if (m_sessions.m_count > 1) ActivateWindowAt(m_sessions.m_active + 1 < m_sessions.m_count ? m_sessions.m_active + 1 : 0);
        return;
    case ID_PREV_WINDOW:
        if (m_sessions.m_count > 1) ActivateWindowAt(m_sessions.m_active > 0 ? m_sessions.m_active - 1 : m_sessions.m_count - 1);
        return;
    case ID_TAB_LEFT: MoveActiveTab(false); return;
    case ID_TAB_RIGHT: MoveActiveTab(true); return;
    case ID_VIEW_BBS_BAR: toggle(m_bbsBar); return;
    case ID_VIEW_SWITCH_BAR: toggle(m_switchBar); return;
    case ID_VIEW_ASCII_BAR: toggle(m_asciiBar); return;
    case ID_VIEW_STATUS_BAR: toggle(m_statusBar); return;
    case ID_VIEW_TOOLBAR: toggle(m_toolBar); return;
    case ID_VIEW_CUSTOM_BAR: toggle(m_customBar); return;
    case ID_VIEW_MENU_BAR:
        g_options.MenuVisible = !g_options.MenuVisible;
        ApplyMenuVisible();
        return;
    case ID_ALWAYS_ON_TOP:
        m_alwaysOnTop = !m_alwaysOnTop;
        setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTop);
        show();
        return;
    case ID_SCRIPT_PANE: OpenLocalFile(g_programDir + "temp/pyerr.log"); return;
    case ID_OPTIONS_RELOAD:
        LoadOptions();
        ApplyOptionsToSessions();
        SetStatusText(kPaneMessage, "configuration updated");
        if (!g_options.CaretBlink) ForEachView([](CVexalView& view) { view.UpdateCaret(); });
        return;
    case ID_OPTIONS_SAVE: SaveOptions(); return;
    case ID_OPTIONS_AUTOSAVE: g_options.AutoSaveConfig = !g_options.AutoSaveConfig; return;
    case ID_ALPHA_DOWN:
    case ID_ALPHA_UP:
        if (!g_options.Transparent) return;
        g_options.Alpha += id == ID_ALPHA_UP ? 1 : -1;
        if (g_options.Alpha < 0) g_options.Alpha = 255;
        if (g_options.Alpha > 255) g_options.Alpha = 0;
        SetStatusText(kPaneMessage, QStringLiteral("alpha: %1").arg(g_options.Alpha));
        ApplyTransparency(this);
        return;
    case ID_POST_ARTICLE:
        if (CVexalView* view = ActiveView()) PostArticle(*view, this);
        return;
    case ID_BOARD_SEARCH:
        if (CVexalView* view = ActiveView()) OpenBoardSearch(*view, this);
        return;
    case ID_TOGGLE_EDITOR:
        if (CVexalView* view = ActiveView(); view && view->m_replayMode == 0) view->ShowEditDlg(!view->m_editDlgShown);
        return;
    case 32903: g_options.ShowCenter = true; RefreshAllLayouts(); return;
    case 32904: g_options.ShowCenter = false; RefreshAllLayouts(); return;
    case 33003: g_options.BoldFont = !g_options.BoldFont; RefreshAllLayouts(); return;
    case 34203: g_options.AnsiCP = !g_options.AnsiCP; CopySelection(g_options.AnsiCP); return;
    case 32866: g_options.AutoCopy = !g_options.AutoCopy; CopySelection(g_options.AnsiCP); return;
    case ID_EDIT_COPY: CopySelection(g_options.AnsiCP); return;
    case ID_COPY_COLOUR: CopySelection(true); return;
    case ID_EDIT_PASTE: PasteClipboard(g_options.AnsiCP); return;
    case ID_PASTE_COLOUR: PasteClipboard(true); return;
    case ID_SELECT_RECT: ToggleSelectRect(); return;
    case ID_IP_MARKING: ToggleIpMarking(); return;
    case 32884: SetFullScreen(!m_fullScreen); return;
    case 34211: OpenPostLog(this); return;
    case ID_FILE_CLOSE:
        if (CChildFrame* child = ActiveChild()) child->close();
        return;
    case ID_QUICK_LEAVE:
        QuickAwayIfPossible(ActiveView());
        return;
    case kCmdDownloadArticle: OnDownloadArticle(); return;
    case kCmdBatchDownload: OnBatchDownload(); return;
    case kCmdRunBatch: OnRunBatch(); return;
    case kCmdSiteProperties: case kCmdSiteDecode: case kCmdSiteAutoLogin: case kCmdSiteFont: case kCmdSiteColours:
        OpenSiteProperties(SitePropertiesPage(id));
        return;
    case 32923:
        g_options.EnablePython = true;
        if (g_shellHooks.reinitPythonHost) g_shellHooks.reinitPythonHost();
        return;
    case ID_CAPTURE_TO_FILE: {
        CVexalView* view = ActiveView();
        if (!view) return;
        if (g_captureOn) {
            ToggleCapture(view, "");
            return;
        }
        CFileDialogEx dialog(false, "vxt", "", CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                             FileFilter(kTerminalFileFilter).c_str(), this);
        if (dialog.DoModal() == IDOK) ToggleCapture(view, dialog.GetPathName());
        return;
    }
    case ID_SHOW_PICTURES:
        if (g_shellHooks.showPictures) g_shellHooks.showPictures();
        return;
    case ID_RUN_SCRIPT: RunScriptFileCommand(); return;
    case ID_STOP_SCRIPT: StopScript(); return;
    case ID_DOWNLOAD_TOOL: AddLinkToDownloadTool(); return;
    case ID_MESSAGE_HISTORY: OnMessageHistory(); return;
    case ID_PASTE_ATTACHMENT: OnPasteFileAsAttachment(); return;
    case ID_CHAT_HELPER: OnChatHelper(); return;
    case ID_CUSTOM_EDIT:
    case ID_CUSTOM_EDIT_BUTTON: OnCustomEditOrReload(); return;
    case ID_ADDRESS_GO: RunAddressBoxInput({}); return;
    case ID_ADDRESS_FOCUS: ToggleAddressBoxFocus(); return;
    case ID_UPLOAD_ONE_FILE: {
        if (!PythonReady()) return;
        CFileDialogEx dialog(true, "", "", CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                             FileFilter(kAnyFileFilter).c_str(), this);
        // The path goes in as an escaped literal: any byte of it stays data.
        if (dialog.DoModal() == IDOK) g_shellHooks.runScriptCall("uponefile", {dialog.GetPathName()}, -1);
        return;
    }
    case ID_KEY_F10: SendToActiveSession("\x1b[21~"); return;
    case ID_KEY_F1:
        // A KBS site reads F1 as its help key; elsewhere the key puts the long-line overlay up
        // or takes it down.
        if (CVexalView* view = ActiveView(); view && view->m_siteKind == 3) SendToActiveSession("\x1b[11~");
        else if (CVexalView* other = ActiveView()) other->ToggleMoreLine();
        return;
    case ID_WINDOW_CASCADE: m_mdiClient->cascadeSubWindows(); return;
    case ID_WINDOW_TILE: m_mdiClient->tileSubWindows(); return;
    default: break;
    }
    if (id >= kCustomCommandFirstId && id <= kCustomCommandLastId) {
        OnCustomCommand(id);
        return;
    }
    if (id >= ID_WINDOW_1 && id <= ID_WINDOW_9) {
        const int n = id - ID_WINDOW_1;
        if (n < m_sessions.m_count) ActivateWindowAt(n);
        return;
    }
    // Commands of the view (grey palette, link commands, ...) go to the active session.
    if (CVexalView* view = ActiveView()) view->OnCommand(id);
}

void CMainFrame::SendToActiveSession(std::string_view bytes) {
    CVexalView* view = ActiveView();
    if (!view || bytes.empty()) return;
    view->m_awaitingData = 1;
    view->Send(bytes.data(), static_cast<int>(bytes.size()));
}

CMainFrame::CommandState CMainFrame::QueryCommand(int id) const {
    CommandState state;
    state.enabled = IsHandledHere(id) || theApp.OnCommandKnown(id) ||
                    (g_shellHooks.appCommandKnown && g_shellHooks.appCommandKnown(id));
    if (NeedsSession(id)) state.enabled = ActiveChild() != nullptr && (id != ID_QUICK_LEAVE || ActiveChild()->IsOnline());
    auto checkBar = [&](const QWidget* bar) {
        state.checkable = true;
        state.checked = bar && bar->isVisible();
        state.enabled = bar != nullptr;
    };
    if (id >= kCustomCommandFirstId && id <= kCustomCommandLastId) state.enabled = CustomCommandEnabled(id);
    if (QueryBbsCommand(id, state)) return state;
    switch (id) {
    case ID_RECONNECT: state.enabled = !g_currentSite.Host().empty(); break;
    case ID_KEY_F10:
    case ID_KEY_F1: state.enabled = ActiveView() != nullptr; break;
    case ID_CAPTURE_TO_FILE:
        state.enabled = ActiveView() != nullptr;
        state.checkable = true;
        state.checked = g_captureOn != 0;
        break;
    case ID_GREY_PALETTE:
        state.enabled = ActiveView() != nullptr;
        state.checkable = true;
        state.checked = ActiveView() && ActiveView()->m_greyMode;
        break;
    case ID_RUN_SCRIPT: state.enabled = CanRunScriptFiles(); break;
    case ID_STOP_SCRIPT: state.enabled = StopScriptEnabled(); break;
    case ID_PASTE_ATTACHMENT: state.enabled = ActiveView() && ActiveView()->PageState() == PageEditor; break;
    case ID_CHAT_HELPER: state.enabled = ActiveView() != nullptr; break;
    case ID_SHOW_PICTURES: state.enabled = static_cast<bool>(g_shellHooks.showPictures); break;
    case ID_POST_ARTICLE:
        state.enabled = ActiveView() && PostArticleEnabled(ActiveView()->PageState(), ActiveView()->m_status.SubState());
        break;
    case kCmdEnterDigest: case kCmdSelectRead: case kCmdSameTopic: case kCmdTopTen: case kCmdMarkAllRead:
    case kCmdQuickPaste: {
        const CVexalView* view = ActiveView();
        state.enabled = view && BoardCommandEnabled(id, view->IsOnline() && view->m_replayMode == 0, view->PageState(),
                                                    view->m_status.SubState(), view->m_site.m_siteType);
        break;
    }
    case ID_BOARD_SEARCH:
        state.enabled = ActiveView() && ActiveView()->IsOnline() && ActiveView()->PageState() == PageList &&
                        ActiveView()->m_status.SubState() == SubBoardArticles;
        break;
    case ID_TOGGLE_EDITOR:
        state.enabled = ActiveView() && ActiveView()->m_replayMode == 0;
        state.checkable = true;
        state.checked = ActiveView() && ActiveView()->m_editDlgShown;
        break;
    case ID_VIEW_BBS_BAR: checkBar(m_bbsBar); break;
    case ID_VIEW_SWITCH_BAR: checkBar(m_switchBar); break;
    case ID_VIEW_ASCII_BAR: checkBar(m_asciiBar); break;
    case ID_VIEW_STATUS_BAR: checkBar(m_statusBar); break;
    case ID_VIEW_TOOLBAR: checkBar(m_toolBar); break;
    case ID_VIEW_CUSTOM_BAR: checkBar(m_customBar); break;
    case ID_VIEW_MENU_BAR: state.checkable = true; state.checked = g_options.MenuVisible; break;
    case ID_ALWAYS_ON_TOP: state.checkable = true; state.checked = m_alwaysOnTop; break;
    case ID_OPTIONS_AUTOSAVE: state.checkable = true; state.checked = g_options.AutoSaveConfig; break;
    case 32903: state.checkable = true; state.checked = g_options.ShowCenter; break;
    case 32904: state.checkable = true; state.checked = !g_options.ShowCenter; break;
    case 33003: state.checkable = true; state.checked = g_options.BoldFont; break;
    case 34203: state.checkable = true; state.checked = g_options.AnsiCP; break;
    case 32866: state.checkable = true; state.checked = g_options.AutoCopy; break;
    case ID_SELECT_RECT: state.checkable = true; state.checked = g_options.SelectRect; break;
    case ID_IP_MARKING: state.checkable = true; state.checked = g_options.ShowIPAuto; break;
    case 32884: state.checkable = true; state.checked = m_fullScreen; break;
    default: break;
    }
    return state;
}
