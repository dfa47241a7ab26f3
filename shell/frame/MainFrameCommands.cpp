// The main frame's commands: one table of every command id that the menus, the bars, the keys,
// the status panes and the scripts send, each with its handler, its state and its fate in the
// menu test. A piece that adds a command adds its row here.
#include "bbs/write/BoardCommands.h"
#include "shell/frame/BbsCommands.h"
#include "bbs/download/DownloadDialogs.h"
#include "bbs/write/EditDlg.h"
#include "bbs/write/PostDlg.h"
#include "bbs/write/SearchDlg.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "session/core/LinkOpen.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/LangPack.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "shell/frame/SwitchBar.h"
#include "shell/frame/FrameApplication.h"

#include <QApplication>
#include <QFile>

#include <QMdiArea>
#include <QMenuBar>
#include <QToolBar>

#include <iterator>

namespace {

constexpr int kReplayFrameTitle = 61240;     // the frame's title once a terminal file is shown
constexpr int kOptionsReloadedText = 61540;  // the message pane once the options are read again

// Only the enabled flag is set here. Checkable and checked keep the defaults of CommandState, so a
// rule built on this function says nothing about a check mark; a command that carries one goes
// through Checked() instead.
CommandState Enabled(bool on) {
    CommandState state;
    state.enabled = on;
    return state;
}

// Checkable is set even when the command is off, so an unticked toggle can still be told from a
// plain command. The two arguments are independent: Checked(false) is an enabled toggle without
// its tick, and Checked(true, false) is a ticked one that is greyed.
CommandState Checked(bool on, bool enabled = true) {
    CommandState state;
    state.enabled = enabled;
    state.checkable = true;
    state.checked = on;
    return state;
}

// A bar's command is checked while the bar shows, and greyed while the bar does not exist.
CommandState BarState(const QWidget* bar) {
    // The null test comes first, so a bar that was never made is not touched. In Qt isVisible() is
    // also false for a bar whose window is hidden, so the tick follows what is really shown and
    // not the bar's own setting.
    return Checked(bar && bar->isVisible(), bar != nullptr);
}

// ---- the rules that several commands share ----

CommandState Always(const CMainFrame&, int) { return {}; }

// Asks for a session window, where WithView below asks for the view. The two are separate lookups,
// so a handler that needs the view still has to test for it even when this rule let the command
// through.
CommandState WithSession(const CMainFrame& frame, int) {
    return Enabled(frame.ActiveChild() != nullptr);
}

// For commands that act on the terminal view itself. It accepts a view in any replay mode;
// LiveView is the narrower rule for commands that need a session that is not a replay.
CommandState WithView(const CMainFrame& frame, int) {
    return Enabled(frame.ActiveView() != nullptr);
}

// Greys the command while a recorded terminal file is being shown, that is when the replay mode is
// not zero. Without a view the && stops before the session is read, and the command is greyed as
// well.
CommandState LiveView(const CMainFrame& frame, int) {
    const CVexalView* view = frame.ActiveView();
    return Enabled(view && view->Session().m_replayMode == 0);
}

// One rule serves both download rows: the id goes on to DownloadCommandEnabled(), which weighs it
// against the page, the sub state and whether the digest entry is a file. The view test must stay
// first, since all the other arguments are read through the view. Both rows are guarded, so this
// answer also decides whether OnCommand() runs the download.
CommandState DownloadRule(const CMainFrame& frame, int id) {
    const CVexalView* view = frame.ActiveView();
    return Enabled(
        view && DownloadCommandEnabled(id, view->PageState(), view->Session().m_status.SubState(),
                                       view->Session().m_status.m_digestEntryIsFile != 0));
}

// The second argument counts as online only when the view is online and is not replaying, so a
// replay passes for offline here whatever page it shows. The id, the page, the sub state and the
// site type go along with it, which lets all the BoardCommand rows share this rule and differ only
// by their id.
CommandState BoardRule(const CMainFrame& frame, int id) {
    const CVexalView* view = frame.ActiveView();
    return Enabled(view &&
                   BoardCommandEnabled(id, view->IsOnline() && view->Session().m_replayMode == 0,
                                       view->PageState(), view->Session().m_status.SubState(),
                                       view->Session().m_site.m_siteType));
}

// The last row of the table spans the whole range of custom ids, so the id has to be handed on for
// the custom commands to judge each one separately.
CommandState CustomRule(const CMainFrame& frame, int id) {
    return Enabled(frame.CustomCommands().CustomCommandEnabled(id));
}

// ---- the handlers of more than a step ----

void OpenPostLog(CMainFrame& frame, int) {
    // The path comes from the editor dialog's own function, so that the command opens the same
    // record that CEditDlg names. The existence test turns a missing record into a message; the
    // language string is GBK and is converted to UTF-8 for the message box.
    const std::string path = CEditDlg::PostLogPath();
    if (QFile::exists(QString::fromStdString(path)))
        OpenLocalFile(path);
    else
        ShellMessageBox(&frame, GbkToUtf8(LoadLangString(CEditDlg::kNoPostLogText)).c_str());
}

void OpenTerminalFile(CMainFrame& frame, int) {
    // The first argument is true here and in UploadOneFile, where a file is read, and false in
    // CaptureToFile, where one is written.
    CFileDialogEx dialog(true, "vxt", "*.vxt",
                         CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                         FileFilter(kTerminalFileFilter).c_str(), &frame);
    // Anything but OK leaves the sessions and the frame's title as they were.
    if (dialog.DoModal() != IDOK) return;
    // The path needs a variable of its own. The next call receives only its address, packed into
    // an integer, so the string must live until that call has returned; a pointer into a temporary
    // that ended with an earlier statement would dangle.
    const std::string path = dialog.GetPathName();
    // The title changes only when the call reports success, so a file that could not be shown
    // leaves the old title in place.
    if (frame.OnOpenSessionWindow(reinterpret_cast<WPARAM>(path.c_str()), 1))
        frame.setWindowTitle(GbkToQString(LoadLangString(kReplayFrameTitle)));
}

// Shared by the menu row and the Ctrl+Tab row, so both step and wrap alike.
void NextWindow(CMainFrame& frame, int) {
    const SessionWindowList& sessions = frame.m_sessions;
    // Positions count from 0 and wrap after the last. With three windows, active 1 gives 2, and
    // active 2 gives 0 because 3 is not below the count. Both rows have the Always rule, so this
    // count test is what makes the command do nothing with one window or none.
    if (sessions.m_count > 1)
        frame.ActivateWindowAt(sessions.m_active + 1 < sessions.m_count ? sessions.m_active + 1
                                                                        : 0);
}

void PreviousWindow(CMainFrame& frame, int) {
    // The list is held by reference, so the count and the active position are those of the moment
    // of the command. The step is the mirror of NextWindow.
    const SessionWindowList& sessions = frame.m_sessions;
    // With three windows, active 2 gives 1, and active 0 wraps to 2, the last position.
    if (sessions.m_count > 1)
        frame.ActivateWindowAt(sessions.m_active > 0 ? sessions.m_active - 1
                                                     : sessions.m_count - 1);
}

void NumberedWindow(CMainFrame& frame, int id) {
    // The row covers ID_WINDOW_1 to ID_WINDOW_9, and the distance from its first id is the
    // position in the list. ID_WINDOW_3 gives 2, which is acted on only when at least three
    // windows are open; the number cannot be negative, because a smaller id does not find this
    // row.
    const int n = id - ID_WINDOW_1;
    if (n < frame.m_sessions.m_count) frame.ActivateWindowAt(n);
}

void ReloadOptions(CMainFrame& frame, int) {
    // The options must be read before anything else here: the sessions are brought in line with
    // g_options, and the caret test below reads the new value and not the one from before the
    // reload.
    LoadOptions();
    frame.ApplyOptionsToSessions();
    SetStatusText(kPaneMessage, LoadLangString(kOptionsReloadedText));
    // The views' carets are updated here only when the options just read have blinking switched
    // off.
    if (!g_options.CaretBlink) frame.ForEachView([](CVexalView& view) { view.UpdateCaret(); });
}

// One step of the frame's transparency, wrapping round at either end.
void StepAlpha(CMainFrame& frame, int id) {
    // With transparency switched off the key changes nothing, so the stored value stays as it was
    // for the next time it is switched on.
    if (!g_options.Transparent) return;
    // The row spans ID_ALPHA_DOWN to ID_ALPHA_UP, and an id other than ID_ALPHA_UP counts as a
    // step down. An id added between the two would therefore also lower the value.
    g_options.Alpha += id == ID_ALPHA_UP ? 1 : -1;
    // Keeps the value within 0 to 255. A step down from 0 gives -1 and becomes 255; a step up from
    // 255 gives 256 and becomes 0. Alpha must be able to hold -1 and 256 for a moment, so an
    // unsigned byte would not do for its type.
    if (g_options.Alpha < 0) g_options.Alpha = 255;
    if (g_options.Alpha > 255) g_options.Alpha = 0;
    SetStatusText(kPaneMessage, QStringLiteral("alpha: %1").arg(g_options.Alpha));
    // Comes after the wrapping, so that the frame is updated only once the value is back in range.
    ApplyTransparency(&frame);
}

void ReinitPython(CMainFrame&, int) {
    // The option is switched on before the host is restarted, and it stays on even when no hook is
    // set. The command thus also enables Python for a user who had it switched off.
    g_options.EnablePython = true;
    if (g_shellHooks.reinitPythonHost) g_shellHooks.reinitPythonHost();
}

void CaptureToFile(CMainFrame& frame, int) {
    // A capture command without a view ends here, before either branch can ask for the session.
    CVexalView* view = frame.ActiveView();
    if (!view) return;
    // g_captureOn is one flag for the whole program and not one for each session, so the same
    // command is start and stop in turn. Stopping needs no file name, hence the empty string and
    // the return before the dialog.
    if (g_captureOn) {
        ToggleCapture(&view->Session(), "");
        return;
    }
    CFileDialogEx dialog(false, "vxt", "",
                         CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                         FileFilter(kTerminalFileFilter).c_str(), &frame);
    // Cancelling the dialog leaves the capture off, since the toggle is not reached.
    if (dialog.DoModal() == IDOK) ToggleCapture(&view->Session(), dialog.GetPathName());
}

void UploadOneFile(CMainFrame& frame, int) {
    // Asked before the dialog opens, so the user is not made to choose a file that no script could
    // take.
    if (!PythonReady()) return;
    CFileDialogEx dialog(true, "", "",
                         CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                         FileFilter(kAnyFileFilter).c_str(), &frame);
    // The path goes in as an escaped literal: any byte of it stays data.
    if (dialog.DoModal() == IDOK)
        g_shellHooks.runScriptCall("uponefile", {dialog.GetPathName()}, -1);
}

// A KBS site reads F1 as its help key; elsewhere the key puts the long-line overlay up or
// takes it down.
void KeyF1(CMainFrame& frame, int) {
    // The view is needed for both branches: its session tells the kind of site, and the overlay
    // belongs to the view.
    CVexalView* view = frame.ActiveView();
    if (!view) return;
    // The host gets the escape sequence that terminals of the VT family send for F1. The hex
    // escape in the literal ends at the bracket, which is no hex digit, so the bytes are ESC, [,
    // 1, 1 and ~.
    if (view->Session().m_siteKind == SiteKBS)
        frame.SendToActiveSession("\x1b[11~");
    else
        view->ToggleMoreLine();
}

// Runs a handler of the frame on the active view, when there is one.
template <void (*Act)(CVexalView& view, QWidget* parent)>
void OnView(CMainFrame& frame, int) {
    // The handler is a template argument, so OnView<PostArticle> is an ordinary function with the
    // signature of a row's handler and needs no capture. The frame goes along as the parent of
    // whatever dialog the handler opens.
    if (CVexalView* view = frame.ActiveView()) Act(*view, &frame);
}

// One handler for all the board rows: the id tells RunBoardCommand() which of them was chosen.
// These rows pair it with BoardRule and are guarded, so the rule has been asked before this runs
// through OnCommand().
void BoardCommand(CMainFrame& frame, int id) {
    if (CVexalView* view = frame.ActiveView()) RunBoardCommand(*view, id);
}

// The site rows differ only in the page that SitePropertiesPage() finds for their id. A new page
// needs its id known there as well as a row in the table.
void SiteProperties(CMainFrame& frame, int id) { frame.OpenSiteProperties(SitePropertiesPage(id)); }

}  // namespace

using enum CommandFate;

// Rows of items first, in the order of the menus; the OffMenu rows last. The rows' lambdas are
// the frame's own code: they reach its bars.
const CommandRow
    CMainFrame::
        s_commands
            [] =
                {
                    // File
                    {ID_ADDRESS_BOOK, ID_ADDRESS_BOOK, Acts, "the address book dialog"},
                    {ID_QUICK_CONNECT, ID_QUICK_CONNECT, Acts, "the quick connect dialog"},
                    {ID_RECONNECT, ID_RECONNECT, ByRule,
                     "a new session on the current site, once a site was opened", nullptr,
                     [](const CMainFrame&, int) { return Enabled(!g_currentSite.Host().empty()); }},
                    {ID_OPEN_TERMINAL_FILE, ID_OPEN_TERMINAL_FILE, Acts,
                     "the file dialog of terminal files", OpenTerminalFile, Always},
                    {ID_CAPTURE_TO_FILE, ID_CAPTURE_TO_FILE, Acts,
                     "the capture file dialog, or the capture ends", CaptureToFile,
                     [](const CMainFrame& frame, int) {
                         // The tick follows the program-wide capture flag, while the enabling
                         // follows the active view. With no view the command is greyed even if a
                         // capture is marked as on, which matches CaptureToFile, where nothing
                         // happens without a view.
                         return Checked(g_captureOn != 0, frame.ActiveView() != nullptr);
                     }},
                    {ID_QUICK_LEAVE, ID_QUICK_LEAVE, ActsAlone,
                     "quick leave ends the session (tried by the quick-leave tests)",
                     [](CMainFrame& frame, int) {
                         // This row is not guarded, so OnCommand() does not ask its rule before
                         // running it. The handler therefore has to cope with a missing view by
                         // itself, as the other unguarded handlers of views and windows do.
                         if (CVexalView* view = frame.ActiveView()) view->QuickAway();
                     },
                     [](const CMainFrame& frame, int) {
                         // The child is tested before it is asked whether it is online, so the
                         // rule holds with no window open.
                         return Enabled(frame.ActiveChild() && frame.ActiveChild()->IsOnline());
                     }},
                    {ID_FILE_CLOSE, ID_FILE_CLOSE, ActsAlone,
                     "closes the session window (tried by the shell widget tests)",
                     [](CMainFrame& frame, int) {
                         // close() asks the window to close through its close event, as a click on
                         // its close button would; it does not delete the child directly.
                         if (CChildFrame* child = frame.ActiveChild()) child->close();
                     },
                     WithSession},
                    {ID_LOCK_SCREEN, ID_LOCK_SCREEN, ActsAlone,
                     "locks the screen until the password (tried by the desktop tests)",
                     [](CMainFrame& frame, int) {
                         // A second request while the screen is locked is dropped, so the lock is
                         // not put up twice.
                         if (!g_screenLocked) frame.Desktop().LockScreen();
                     },
                     Always},
                    {ID_APP_EXIT, ID_APP_EXIT, ActsAlone,
                     "ends the program (tried by the shell widget tests)",
                     [](CMainFrame& frame, int) { frame.close(); }, Always},
                    {ID_FAVORITE_FIRST, ID_FAVORITE_LAST, Acts, "connects to the favourite site"},
                    // Edit
                    {ID_EDIT_COPY, ID_EDIT_COPY, Acts, "the selection to the clipboard",
                     [](CMainFrame& frame, int) { frame.CopySelection(g_options.AnsiCP); },
                     WithSession},
                    {ID_COPY_COLOUR, ID_COPY_COLOUR, Acts,
                     "the selection with its colours to the clipboard",
                     [](CMainFrame& frame, int) { frame.CopySelection(true); }, WithSession},
                    {ID_EDIT_PASTE, ID_EDIT_PASTE, Acts, "the clipboard to the host",
                     [](CMainFrame& frame, int) { frame.PasteClipboard(g_options.AnsiCP); },
                     WithSession},
                    {ID_PASTE_COLOUR, ID_PASTE_COLOUR, Acts,
                     "the clipboard with its colours to the host",
                     [](CMainFrame& frame, int) { frame.PasteClipboard(true); }, WithSession},
                    {ID_COLOUR_COPY_PASTE, ID_COLOUR_COPY_PASTE, Acts,
                     "flips colour copy and copies",
                     [](CMainFrame& frame, int) {
                         // The flip comes before the copy, so the copy already uses the new mode:
                         // with colour copy off, the command switches it on and copies with
                         // colours. The option also serves the plain copy and paste rows above,
                         // which pass it on as their colour argument.
                         g_options.AnsiCP = !g_options.AnsiCP;
                         frame.CopySelection(g_options.AnsiCP);
                     },
                     [](const CMainFrame&, int) { return Checked(g_options.AnsiCP); }},
                    {ID_AUTO_COPY, ID_AUTO_COPY, Acts, "flips the automatic copy and copies",
                     [](CMainFrame& frame, int) {
                         // The copy below runs whether the option was just switched on or off, and
                         // its colour mode comes from AnsiCP, not from this option.
                         g_options.AutoCopy = !g_options.AutoCopy;
                         frame.CopySelection(g_options.AnsiCP);
                     },
                     [](const CMainFrame&, int) { return Checked(g_options.AutoCopy); }},
                    {ID_SELECT_RECT, ID_SELECT_RECT, Acts, "flips block selection",
                     [](CMainFrame& frame, int) { frame.ToggleSelectRect(); },
                     [](const CMainFrame& frame, int) {
                         // The tick shows the option even when no session is open; only the
                         // enabling depends on the window.
                         return Checked(g_options.SelectRect, frame.ActiveChild() != nullptr);
                     }},
                    {ID_PASTE_ATTACHMENT, ID_PASTE_ATTACHMENT, ByRule,
                     "a file as attachment, in the host's editor only",
                     [](CMainFrame& frame, int) { frame.OnPasteFileAsAttachment(); },
                     [](const CMainFrame& frame, int) {
                         // The view is tested before its page is read. Any page but the host's
                         // editor greys the command.
                         return Enabled(frame.ActiveView() &&
                                        frame.ActiveView()->PageState() == PageEditor);
                     }},
                    // View
                    {ID_VIEW_TOOLBAR, ID_VIEW_TOOLBAR, Acts, "shows or hides the main tool bar",
                     [](CMainFrame& frame, int) { frame.ToggleBar(frame.m_toolBar); },
                     [](const CMainFrame& frame, int) { return BarState(frame.m_toolBar); }},
                    {ID_VIEW_ASCII_BAR, ID_VIEW_ASCII_BAR, Acts, "shows or hides the ASCII bar",
                     [](CMainFrame& frame, int) { frame.ToggleBar(frame.m_asciiBar); },
                     [](const CMainFrame& frame, int) { return BarState(frame.m_asciiBar); }},
                    {ID_VIEW_BBS_BAR, ID_VIEW_BBS_BAR, Acts, "shows or hides the BBS bar",
                     [](CMainFrame& frame, int) { frame.ToggleBar(frame.m_bbsBar); },
                     [](const CMainFrame& frame, int) { return BarState(frame.m_bbsBar); }},
                    {ID_VIEW_SWITCH_BAR, ID_VIEW_SWITCH_BAR, Acts,
                     "shows or hides the window switch bar",
                     [](CMainFrame& frame, int) { frame.ToggleBar(frame.m_switchBar); },
                     [](const CMainFrame& frame, int) { return BarState(frame.m_switchBar); }},
                    {ID_VIEW_CUSTOM_BAR, ID_VIEW_CUSTOM_BAR, ByRule,
                     "shows or hides the custom-button bar, once custom buttons exist",
                     [](CMainFrame& frame, int) {
                         // The bar is asked for anew each time instead of being held in a member
                         // of the frame like the other bars.
                         frame.ToggleBar(frame.CustomCommands().CustomBar());
                     },
                     [](const CMainFrame& frame, int) {
                         // Before any custom bar exists this passes a null pointer, which
                         // BarState() turns into a greyed, unticked command.
                         return BarState(frame.CustomCommands().CustomBar());
                     }},
                    {ID_VIEW_STATUS_BAR, ID_VIEW_STATUS_BAR, Acts, "shows or hides the status bar",
                     [](CMainFrame& frame, int) { frame.ToggleBar(frame.m_statusBar); },
                     [](const CMainFrame& frame, int) { return BarState(frame.m_statusBar); }},
                    {ID_VIEW_MENU_BAR, ID_VIEW_MENU_BAR, Acts, "shows or hides the menu bar",
                     [](CMainFrame& frame, int) {
                         // The option flips first and is then applied to the frame. Unlike the
                         // bars above, the rule reads the option and not the widget, so the tick
                         // tells the user's choice even while the menu bar is hidden for another
                         // reason.
                         g_options.MenuVisible = !g_options.MenuVisible;
                         frame.ApplyMenuVisible();
                     },
                     [](const CMainFrame&, int) { return Checked(g_options.MenuVisible); }},
                    {ID_FULL_SCREEN, ID_FULL_SCREEN, Acts, "full screen on or off",
                     [](CMainFrame& frame, int) { frame.SetFullScreen(!frame.IsFullScreenMode()); },
                     [](const CMainFrame& frame, int) {
                         return Checked(frame.IsFullScreenMode());
                     }},
                    {ID_SHOW_CENTER, ID_SHOW_CENTER, Acts, "the screen centred in every session",
                     [](CMainFrame& frame, int) {
                         // Set, not flipped: this row and the next share one option like a pair of
                         // radio buttons. Their rules read it with opposite signs, so exactly one
                         // of the two is ticked, and choosing the ticked one again only refreshes
                         // the layouts.
                         g_options.ShowCenter = true;
                         frame.RefreshAllLayouts();
                     },
                     [](const CMainFrame&, int) { return Checked(g_options.ShowCenter); }},
                    {ID_SHOW_TOP_LEFT, ID_SHOW_TOP_LEFT, Acts,
                     "the screen at the top left in every session",
                     [](CMainFrame& frame, int) {
                         // The other half of the pair. The option has to change before the
                         // refresh, or the sessions would be laid out by the old choice.
                         g_options.ShowCenter = false;
                         frame.RefreshAllLayouts();
                     },
                     [](const CMainFrame&, int) { return Checked(!g_options.ShowCenter); }},
                    {ID_BOLD_FONT, ID_BOLD_FONT, Acts, "bold text on or off in every session",
                     [](CMainFrame& frame, int) {
                         // The option holds for all sessions, so every layout is refreshed after
                         // the flip, not just that of the active view.
                         g_options.BoldFont = !g_options.BoldFont;
                         frame.RefreshAllLayouts();
                     },
                     [](const CMainFrame&, int) { return Checked(g_options.BoldFont); }},
                    {ID_GREY_PALETTE, ID_GREY_PALETTE, Acts, "the grey palette on or off", nullptr,
                     [](const CMainFrame& frame, int) {
                         // The row has no handler, so unless the application takes the id,
                         // OnCommand() hands it to the active view. The tick comes from that
                         // view's own colours and not from the options, so it can change when
                         // another session becomes active.
                         const CVexalView* view = frame.ActiveView();
                         return Checked(view && view->Colours().Grey(), view != nullptr);
                     }},
                    {ID_IP_MARKING, ID_IP_MARKING, Acts,
                     "IP location marking on or off (or the missing-database message)",
                     [](CMainFrame& frame, int) { frame.ToggleIpMarking(); },
                     [](const CMainFrame&, int) { return Checked(g_options.ShowIPAuto); }},
                    {ID_QUERY_IP, ID_QUERY_IP, Acts, "the IP query dialog"},
                    {ID_SHOW_PICTURES, ID_SHOW_PICTURES, Acts, "the picture viewer",
                     [](CMainFrame&, int) {
                         // The hook may be unset, and the row is not guarded, so the test is
                         // needed here as well as in the rule.
                         if (g_shellHooks.showPictures) g_shellHooks.showPictures();
                     },
                     [](const CMainFrame&, int) {
                         return Enabled(static_cast<bool>(g_shellHooks.showPictures));
                     }},
                    {ID_POST_LOG, ID_POST_LOG, Acts, "opens the record of posts", OpenPostLog,
                     Always},
                    // BBS
                    {kCmdDownloadArticle, kCmdDownloadArticle,
                     ByRule, "the article download, on an article or a list",
                     [](CMainFrame& frame, int) { frame.OnDownloadArticle(); }, DownloadRule, true},
                    {kCmdBatchDownload, kCmdBatchDownload,
                     ByRule, "the batch download, on a board's article list or a digest list",
                     [](CMainFrame& frame, int) { frame.OnBatchDownload(); }, DownloadRule, true},
                    {kCmdRunBatch, kCmdRunBatch, ActsAlone,
                     "opens the modal batch sender (tried by the batch sender tests)",
                     [](CMainFrame& frame, int) { frame.OnRunBatch(); }, LiveView, true},
                    {ID_BOARD_SEARCH, ID_BOARD_SEARCH,
                     ByRule, "the board search, on a board's article list", OnView<OpenBoardSearch>,
                     [](const CMainFrame& frame, int) {
                         // The search needs all of it: a view, a live connection, a list page and
                         // the article list of a board. The row is guarded, so a key or a script
                         // that sends the id elsewhere is turned away in OnCommand() just as the
                         // menu item is greyed.
                         const CVexalView* view = frame.ActiveView();
                         return Enabled(view && view->IsOnline() && view->PageState() == PageList &&
                                        view->Session().m_status.SubState() == SubBoardArticles);
                     },
                     true},
                    {kCmdEnterDigest, kCmdEnterDigest, ByRule, "the digest area, on a board",
                     BoardCommand, BoardRule, true},
                    {kCmdSelectRead, kCmdSelectRead, ByRule, "selected reading, on a board",
                     BoardCommand, BoardRule, true},
                    {kCmdSameTopic, kCmdSameTopic, ByRule, "same-topic reading, on a board",
                     BoardCommand, BoardRule, true},
                    {kCmdTopTen, kCmdTopTen, ByRule, "the top ten, online", BoardCommand, BoardRule,
                     true},
                    {ID_POST_ARTICLE, ID_POST_ARTICLE,
                     ByRule, "posting, on a board or in the editor", OnView<PostArticle>,
                     [](const CMainFrame& frame, int) {
                         // No online test is made here, unlike in the search rule above; the page
                         // and the sub state alone decide.
                         const CVexalView* view = frame.ActiveView();
                         return Enabled(view &&
                                        PostArticleEnabled(view->PageState(),
                                                           view->Session().m_status.SubState()));
                     },
                     true},
                    {kCmdMarkAllRead, kCmdMarkAllRead, ByRule, "marks all read, on a board",
                     BoardCommand, BoardRule, true},
                    {kCmdQuickPaste, kCmdQuickPaste, ByRule, "quick paste, on a board",
                     BoardCommand, BoardRule, true},
                    {ID_TOGGLE_EDITOR, ID_TOGGLE_EDITOR, Acts, "the article editor box",
                     [](CMainFrame& frame, int) {
                         // ShowEditDlg() takes the wanted state, so the present one is read from
                         // the session and negated: a shown box is hidden and a hidden one shown.
                         // A replay has no host to write to, and the command does nothing there.
                         if (CVexalView* view = frame.ActiveView();
                             view && view->Session().m_replayMode == 0)
                             view->ShowEditDlg(!view->Session().m_editDlgShown);
                     },
                     [](const CMainFrame& frame, int) {
                         // The tick and the enabling both need the view, and each argument tests
                         // it separately because each is worked out on its own. The box's state is
                         // kept in the session, so the tick follows the active session.
                         const CVexalView* view = frame.ActiveView();
                         return Checked(view && view->Session().m_editDlgShown,
                                        view && view->Session().m_replayMode == 0);
                     },
                     true},
                    {ID_MESSAGE_HISTORY, ID_MESSAGE_HISTORY, Acts,
                     "the message history file dialog",
                     [](CMainFrame& frame, int) { frame.OnMessageHistory(); }, Always, true},
                    {ID_CHAT_HELPER, ID_CHAT_HELPER, Acts, "the chat helper",
                     [](CMainFrame& frame, int) { frame.OnChatHelper(); }, WithView},
                    {kCmdRepairGarbled, kCmdRepairGarbled, ActsAlone,
                     "repairs garbled text on the screen, a clean screen stays (the view mouse "
                     "tests)",
                     nullptr, nullptr, true},
                    // Site: the modal site sheet of the active session (tried by the BBS command tests).
                    {kCmdSiteProperties, kCmdSiteProperties, ActsAlone,
                     "opens the site sheet at the page shown last", SiteProperties, LiveView, true},
                    {kCmdSiteAutoLogin, kCmdSiteAutoLogin, ActsAlone,
                     "opens the site sheet at its auto-login page", SiteProperties, Always, true},
                    {kCmdSiteFont, kCmdSiteFont, ActsAlone, "opens the site sheet at its font page",
                     SiteProperties, Always, true},
                    {kCmdSiteColours, kCmdSiteColours, ActsAlone,
                     "opens the site sheet at its colour page", SiteProperties, Always, true},
                    {kCmdSiteDecode, kCmdSiteDecode, ActsAlone,
                     "opens the site sheet at its decoding page", SiteProperties, Always, true},
                    // Tools
                    {ID_RUN_SCRIPT, ID_RUN_SCRIPT, Acts,
                     "the script file dialog (a .py file to Python, any other to the VBScript "
                     "host)",
                     [](CMainFrame& frame, int) { frame.RunScriptFileCommand(); },
                     [](const CMainFrame& frame, int) {
                         return Enabled(frame.CanRunScriptFiles());
                     }},
                    {ID_REINIT_PYTHON, ID_REINIT_PYTHON, Acts, "restarts the Python host",
                     ReinitPython, Always},
                    {ID_CUSTOM_EDIT, ID_CUSTOM_EDIT, Acts,
                     "opens or reloads the custom command file",
                     [](CMainFrame& frame, int) { frame.CustomCommands().OnCustomEditOrReload(); },
                     Always},
                    {ID_CUSTOM_EDIT_BUTTON, ID_CUSTOM_EDIT_BUTTON, Acts,
                     "opens or reloads the custom command file",
                     [](CMainFrame& frame, int) { frame.CustomCommands().OnCustomEditOrReload(); },
                     Always},
                    {ID_CUSTOMIZE_KEYS, ID_CUSTOMIZE_KEYS, ActsAlone,
                     "opens the modal key-binding editor (tried by the editor tests)"},
                    {ID_STOP_SCRIPT, ID_STOP_SCRIPT, ByRule,
                     "stops the VBScript, while the engine is connected",
                     [](CMainFrame& frame, int) { frame.VbsHost().StopScript(); },
                     [](const CMainFrame& frame, int) {
                         return Enabled(frame.VbsHost().StopScriptEnabled());
                     }},
                    // Settings
                    {ID_SYSTEM_OPTIONS, ID_SYSTEM_OPTIONS, Acts, "the options sheet"},
                    {ID_OPTIONS_RELOAD, ID_OPTIONS_RELOAD, Acts, "reloads the options",
                     ReloadOptions, Always},
                    {ID_OPTIONS_SAVE, ID_OPTIONS_SAVE, Acts, "saves the options",
                     [](CMainFrame&, int) { SaveOptions(); }, Always},
                    {ID_OPTIONS_AUTOSAVE, ID_OPTIONS_AUTOSAVE, Acts, "flips automatic saving",
                     [](CMainFrame&, int) { g_options.AutoSaveConfig = !g_options.AutoSaveConfig; },
                     [](const CMainFrame&, int) { return Checked(g_options.AutoSaveConfig); }},
                    {kLanguageBuiltinCommand, kLanguageBuiltinCommand + kMaxLanguagePacks,
                     ActsAlone,
                     "the language in use; choosing another is tried by the language pack tests"},
                    // Window
                    {ID_NEXT_WINDOW, ID_NEXT_WINDOW, ByRule,
                     "the next session window, with two or more", NextWindow, Always},
                    {ID_PREV_WINDOW, ID_PREV_WINDOW, ByRule,
                     "the previous session window, with two or more", PreviousWindow, Always},
                    {ID_TAB_LEFT, ID_TAB_LEFT, ByRule,
                     "the active tab one place left, with two or more",
                     [](CMainFrame& frame, int) { frame.MoveActiveTab(false); }, Always},
                    {ID_TAB_RIGHT, ID_TAB_RIGHT, ByRule,
                     "the active tab one place right, with two or more",
                     [](CMainFrame& frame, int) { frame.MoveActiveTab(true); }, Always},
                    {ID_WINDOW_CASCADE, ID_WINDOW_CASCADE, Acts, "cascades the session windows",
                     [](CMainFrame& frame, int) { frame.m_mdiClient->cascadeSubWindows(); },
                     Always},
                    {ID_WINDOW_TILE, ID_WINDOW_TILE, Acts, "tiles the session windows",
                     [](CMainFrame& frame, int) { frame.m_mdiClient->tileSubWindows(); }, Always},
                    {ID_ALWAYS_ON_TOP, ID_ALWAYS_ON_TOP, Acts, "always on top, on or off",
                     [](CMainFrame& frame, int) {
                         // The member remembers the choice, so the rule below can tick the command
                         // without asking the window system.
                         frame.m_alwaysOnTop = !frame.m_alwaysOnTop;
                         frame.setWindowFlag(Qt::WindowStaysOnTopHint, frame.m_alwaysOnTop);
                         // Qt hides a window when its flags are changed, so without this call the
                         // frame would vanish from the screen.
                         frame.show();
                     },
                     [](const CMainFrame& frame, int) { return Checked(frame.m_alwaysOnTop); }},
                    // Help
                    {ID_TIP_OF_DAY, ID_TIP_OF_DAY, Acts, "the tip of the day"},
                    {ID_HELP_PAGE, ID_HELP_PAGE, ByRule, "a web page, when its address is set"},
                    {ID_TIPS_PAGE, ID_TIPS_PAGE, ByRule, "a web page, when its address is set"},
                    {ID_FAQ_PAGE, ID_FAQ_PAGE, ByRule, "a web page, when its address is set"},
                    {ID_HOME_PAGE, ID_HOME_PAGE, ByRule, "a web page, when its address is set"},
                    {ID_FORUM_PAGE, ID_FORUM_PAGE, ByRule, "a web page, when its address is set"},
                    {ID_CONTACT_PAGE, ID_CONTACT_PAGE, ByRule,
                     "a web page, when its address is set"},
                    {ID_CHECK_UPDATE, ID_CHECK_UPDATE, ByRule,
                     "the update check, when an update host is set"},
                    {ID_APP_ABOUT, ID_APP_ABOUT, Acts, "the about box"},
                    // The bars' menu
                    {ID_BARS_SMALLEST, ID_BARS_SMALLEST, Acts, "the smallest bar layout",
                     [](CMainFrame& frame, int id) { frame.ApplyBarPreset(id); }, Always},
                    {ID_BARS_LARGEST, ID_BARS_LARGEST, Acts, "the largest bar layout",
                     [](CMainFrame& frame, int id) { frame.ApplyBarPreset(id); }, Always},
                    {ID_BARS_STATUS_ONLY, ID_BARS_STATUS_ONLY, Acts, "the status-bar-only layout",
                     [](CMainFrame& frame, int id) { frame.ApplyBarPreset(id); }, Always},
                    // The tool bar
                    {ID_ADDRESS_GO, ID_ADDRESS_GO, Acts, "runs the address box's text",
                     [](CMainFrame& frame, int) { frame.Address().RunAddressBoxInput({}); },
                     Always},
                    {ID_ADDRESS_BOX, ID_ADDRESS_BOX, ActsAlone,
                     "the address box itself: Enter runs its text (the address box tests)", nullptr,
                     Always},
                    // The session view's menu: the view runs these, and its menu has their rules.
                    {ID_OPEN_LINK, ID_OPEN_LINK, ByRule,
                     "opens the link, with a selection or a link under the mouse"},
                    {ID_OPEN_LINK_NEW_WINDOW, ID_OPEN_LINK_NEW_WINDOW, ByRule,
                     "opens the link in a new browser window, with a link"},
                    {ID_OPEN_SELECTION, ID_OPEN_SELECTION, ByRule,
                     "opens the selected text as an address, with a selection"},
                    {ID_SAVE_LINK, ID_SAVE_LINK, ByRule,
                     "saves the link's target through the script, with a link"},
                    {ID_DOWNLOAD_PICTURE, ID_DOWNLOAD_PICTURE, ByRule,
                     "downloads the link as a picture, with a link"},
                    {ID_DOWNLOAD_TOOL, ID_DOWNLOAD_TOOL, ByRule,
                     "hands the link to the download-tool script, with a link",
                     [](CMainFrame& frame, int) { frame.VbsHost().AddLinkToDownloadTool(); }},

                    // Keys, status panes, the tray menu and scripts.
                    {ID_TIP_OF_DAY_OLD, ID_TIP_OF_DAY_OLD, OffMenu,
                     "the tip of the day, as scripts of older versions ask for it"},
                    {ID_NEXT_WINDOW_KEY, ID_NEXT_WINDOW_KEY, OffMenu,
                     "Ctrl+Tab: the next session window", NextWindow, Always},
                    {ID_WINDOW_1, ID_WINDOW_9, OffMenu,
                     "Ctrl+1 to Ctrl+9: the session window of that number", NumberedWindow, Always},
                    {ID_SCRIPT_PANE, ID_SCRIPT_PANE, OffMenu,
                     "the script pane's double click: the script error log",
                     [](CMainFrame&, int) { OpenLocalFile(g_programDir + "temp/pyerr.log"); },
                     Always},
                    {ID_ALPHA_DOWN, ID_ALPHA_UP, OffMenu, "keys: the frame's transparency one step",
                     StepAlpha, Always},
                    {ID_RESTORE_WINDOW, ID_RESTORE_WINDOW, OffMenu,
                     "the tray menu: the frame back to the front",
                     [](CMainFrame& frame, int) { frame.Desktop().BringToFront(false); }, Always},
                    {ID_KEY_F10, ID_KEY_F10, OffMenu, "F10: its key sequence to the host",
                     [](CMainFrame& frame, int) { frame.SendToActiveSession("\x1b[21~"); },
                     WithView},
                    {ID_KEY_F1, ID_KEY_F1, OffMenu,
                     "F1: the host's help key on KBS, the long-line overlay elsewhere", KeyF1,
                     WithView},
                    {ID_ADDRESS_FOCUS, ID_ADDRESS_FOCUS, OffMenu,
                     "Alt+D: into the address box and out again",
                     [](CMainFrame& frame, int) { frame.Address().ToggleAddressBoxFocus(); },
                     Always},
                    {ID_UPLOAD_ONE_FILE, ID_UPLOAD_ONE_FILE, OffMenu,
                     "a script's command: one file uploaded through the script", UploadOneFile},
                    {kCustomCommandFirstId, kCustomCommandLastId, OffMenu,
                     "the user's custom commands, their keys and buttons",
                     [](CMainFrame& frame, int id) { frame.CustomCommands().OnCustomCommand(id); },
                     CustomRule},
};
// Taken from the array itself, so a new row needs no count to be kept by hand.
const int CMainFrame::s_commandCount = static_cast<int>(std::size(s_commands));

namespace {

// Counts the rows before the first OffMenu row, with the bound tested before the row is read.
// Fates in the order Acts, ByRule, OffMenu, Acts give 2: a menu row placed after an OffMenu one is
// not counted, and FindCommandFate() would not find it. This is why the OffMenu rows must stay
// last.
int CountItemRows() {
    int n = 0;
    while (n < CMainFrame::s_commandCount && CMainFrame::s_commands[n].fate != OffMenu) ++n;
    return n;
}

// Searches the first count rows from the top, with both ends of a row's range included. The
// language row therefore covers kMaxLanguagePacks + 1 ids: the built-in language and one for each
// pack. If two ranges overlap, the upper row wins and the lower one is never reached for the
// shared ids. An id in no row gives null, which callers must test.
const CommandRow* FindIn(int count, int id) {
    for (int i = 0; i < count; ++i)
        if (id >= kCommands[i].first && id <= kCommands[i].last) return &kCommands[i];
    return nullptr;
}

}  // namespace

// The commands and the fates below are two names for the same array; only their counts differ. A
// row is thus written once and serves the dispatch and the menu test alike.
const CommandRow* const kCommands = CMainFrame::s_commands;
const int kCommandCount = CMainFrame::s_commandCount;
const CommandRow* const kCommandFates = CMainFrame::s_commands;
// Worked out by running through the table, so it must stay below the table and its count: within
// one source file, variables that need code to set them up are set up in the order in which they
// are defined.
const int kCommandFateCount = CountItemRows();

// Looks through the whole table, the OffMenu rows included, so keys, panes and scripts find their
// commands too.
const CommandRow* FindCommand(int id) { return FindIn(kCommandCount, id); }

// Looks only through the leading menu rows. For ID_KEY_F1, whose row is OffMenu, this gives null
// while FindCommand() finds the row.
const CommandRow* FindCommandFate(int id) { return FindIn(kCommandFateCount, id); }

// A command is offered in a fixed order: the guard of its row may refuse it, then the application
// may take it, then the row's own handler runs, and what is left goes to the active view. The
// update of the buttons is scheduled before all of these, so that no early return can skip it.
void CMainFrame::OnCommand(int id) {
    // Whatever the command changed, the tool-bar buttons show it.
    ScheduleCommandUpdate();
    // The row may be null, for an id the table does not hold. Such an id is not refused here; it
    // can still be taken by the application or the view.
    const CommandRow* row = FindCommand(id);
    // Only guarded rows are asked for their state again; for the others the rule serves display
    // alone and the handler makes its own tests. A guarded row without a rule, such as
    // kCmdRepairGarbled, is judged by the fallback in QueryCommand().
    if (row && row->guarded && !QueryCommand(id).enabled) return;
    // Stands before the row's handler: once the application reports the id as done, neither that
    // handler nor the view sees it. A row may therefore leave its handler out when the application
    // carries the command out.
    if (FrameApplication().OnCommand(id)) return;
    if (row && row->run) {
        // The id goes along because a row can stand for a range, and handlers such as
        // NumberedWindow and StepAlpha work out from it what to do.
        row->run(*this, id);
        return;
    }
    // Commands of the view (grey palette, link commands, ...) go to the active session.
    if (CVexalView* view = ActiveView()) view->OnCommand(id);
}

// Takes the bytes with their length, so they need no closing zero and may contain one. The F10
// row, for example, sends five bytes: ESC, [, 2, 1 and ~.
void CMainFrame::SendToActiveSession(std::string_view bytes) {
    CVexalView* view = ActiveView();
    // Without a view or without bytes nothing happens at all; in particular the session is not
    // marked as waiting for an answer that nothing would bring.
    if (!view || bytes.empty()) return;
    // Marked before the send, so the session already counts as waiting when the bytes go out.
    view->Session().m_awaitingData = 1;
    view->Session().Send(bytes.data(), static_cast<int>(bytes.size()));
}

// The one place where the state of a command is worked out, for display and for the guard in
// OnCommand() alike. It is const and hands the rules a const frame, so asking for a state must not
// change the frame.
CommandState CMainFrame::QueryCommand(int id) const {
    const CommandRow* row = FindCommand(id);
    // A row's rule has the last word: when there is one, the application and the hook below are
    // not asked.
    if (row && row->state) return row->state(*this, id);
    // For a row without a rule, or an id without a row, the command is enabled when someone
    // declares that he knows it: the application first, then the hook, if it is set. An id that
    // neither knows is greyed. The answer carries no tick, so a toggle needs a rule of its own.
    return Enabled(FrameApplication().OnCommandKnown(id) ||
                   (g_shellHooks.appCommandKnown && g_shellHooks.appCommandKnown(id)));
}
