// The program's main window: the session windows inside its MDI area, the bars around it and
// the status bar below. g_mainFrame points to it from the middle of its creation on.
#pragma once

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "shell/frame/AddressBox.h"
#include "shell/frame/DesktopPresence.h"
#include "shell/frame/FrameCustomCommands.h"
#include "shell/frame/FullScreen.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/SessionWindowList.h"
#include "shell/frame/VbsHost.h"
#include "shell/frame/WindowPlace.h"

#include <QKeySequence>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CChildFrame;
class CSwitchBar;
class CVexalView;
class MMStatusBar;
class QAction;
class QComboBox;
class QIcon;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
struct SiteRecord;

// Frame timers.
constexpr std::uint32_t ID_TIMER_IDLE = 1978;   // every "Timer" seconds: idle counting
constexpr std::uint32_t ID_TIMER_FLASH = 1984;  // every 500 ms: flashing after a message

// Control-bar ids (the saved bar layout is keyed by them).
constexpr int kBarMain = 0xE800;
constexpr int kBarStatus = 0xE801;
constexpr int kBarBbs = 0xE900;
constexpr int kBarSwitch = 0xE901;
constexpr int kBarAscii = 0xE902;

class CMainFrame : public QMainWindow, public CMsgTarget {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The creation sequence (loads every option, builds the bars, panes, menus, folders,
    // timers). False refuses the window.
    bool Create();
    // The rest of the creation, which the first frame does not show: the Python host starts
    // (its interpreter is the largest single cost of a start). Called once the window is up.
    void CreateAfterFirstFrame();

    // ---- session windows (MainFrameSessions.cpp) ----
    SessionWindowList m_sessions;
    void AddSessionWindow(CChildFrame* window);
    void RemoveSessionWindow(CChildFrame* window);
    CVexalView* FindViewBySerial(int serial) const;
    void ActivateWindowAt(int index);
    // Moves the active tab one place (right = forward) and rewrites the tabs that changed.
    void MoveActiveTab(bool right);
    // Rewrites every tab's text from its window.
    void RefreshTabs();
    LRESULT OnOpenSessionWindow(WPARAM wParam, LPARAM lParam);
    LRESULT OnDuplicateSession(WPARAM wParam, LPARAM lParam);
    LRESULT OnChildClosed(bool hadFocus = false);
    LRESULT OnSessionClosed(WPARAM serial);
    // WM_NEW_MAIL: lParam 1 the mark arrived (the mail sound), 0 it went.
    LRESULT OnNewMail(WPARAM view, LPARAM arrived);
    // The sessions' recognisers report the new-mail mark to this frame.
    void InstallMailHandling();
    void RemoveMailHandling();
    // A child frame got the focus: select its tab and make it the active entry.
    void OnChildActivated(CChildFrame* window);
    CChildFrame* ActiveChild() const;
    // The session panes (connection, cursor, mouse, pictures) show the active session's state.
    void ShowActiveSessionPanes();
    // The pictures pane: the text belongs to the session that is active as it comes, and
    // shows again when that session is active again.
    void ShowPictureStatus(const QString& text);
    CVexalView* ActiveView() const;

    // ---- commands (MainFrameCommands.cpp) ----
    // Runs a command id (menus, tool bars, accelerators, status panes, custom commands).
    void OnCommand(int id);
    using CommandState = ::CommandState;
    CommandState QueryCommand(int id) const;
    // The command table (kCommands): its rows run the frame's own code.
    static const CommandRow s_commands[];
    static const int s_commandCount;
    QAction* FindAction(int id) const;
    // Sends bytes to the active session's host (nothing without one).
    void SendToActiveSession(std::string_view bytes);

    // ---- the sessions' text and scripts (MainFrameEdit.cpp) ----
    void ForEachView(const std::function<void(CVexalView&)>& act) const;
    // The active session's selection to the clipboard, with or without its colours.
    void CopySelection(bool colour);
    void PasteClipboard(bool colour);
    // Block or stream selection, redrawn in every session.
    void ToggleSelectRect();
    // The IP location marking of the active session, when the database file exists.
    void ToggleIpMarking();
    // Run-script command: a Python file in the Python host, other kinds in the VBScript host.
    void RunScriptFileCommand();
    bool CanRunScriptFiles() const;
    // The one action of a command id, shared by the menus, the tool bars and the keys; made
    // with text the first time it is asked for.
    QAction* CommandAction(int id, const QString& text);
    void UpdateCommandStates();
    // The tool bars show their buttons' state all the time: after anything that can change
    // a rule's answer (a command, a window opened, closed or activated, a connection up or
    // down) the states are brought up to date once the event has been handled.
    void ScheduleCommandUpdate();

    // ---- BBS dialogs on the active session (MainFrameBbs.cpp) ----
    // With a text: that away text answers messages; without: the user's own reply again.
    void SetAutoReply(const std::optional<std::string>& text);
    void OnDownloadArticle();
    void OnBatchDownload();
    void OnRunBatch();
    // The site sheet for the active session's site, on startPage (-1: the page shown last).
    void OpenSiteProperties(int startPage);
    void RefreshAllLayouts();

    // ---- options, status ----
    // Options changed while the program runs reach every open session, its tab and the
    // frame at once: the one entry point after options were loaded again or edited.
    void ApplyOptionsToSessions();
    // WM_OPTIONS_APPLIED (the options sheet after OK): the Python host restarts, the options
    // are applied, and every BBS is asked to draw its screen again.
    LRESULT OnOptionsApplied();
    // The CAP and NUM panes show the keyboard's lock state where the window system reports it.
    void UpdateLockPanes();
    void SetPaneText(int paneId, const QString& text);
    MMStatusBar* StatusBar() const { return m_statusBar; }
    CSwitchBar* SwitchBar() const { return m_switchBar; }
    QMdiArea* MdiArea() const { return m_mdiClient; }
    void ShowMenuBar(bool shown);
    void ApplyMenuVisible();

    // ---- instant messages and the chat helper (MainFrameMessages.cpp) ----
    void InstallMessageHandling();
    LRESULT OnBbsMessage(WPARAM viewHandle);
    LRESULT OnChatText(WPARAM fiftieths, LPARAM text);
    void OnMessageHistory();
    void OnPasteFileAsAttachment();
    void OnChatHelper();
    CChildFrame* FindChildOfView(const void* view) const;

    // ---- custom commands, their pop-up and their bar (FrameCustomCommands.cpp) ----
    CFrameCustomCommands& CustomCommands() { return m_custom; }
    const CFrameCustomCommands& CustomCommands() const { return m_custom; }
    // What the program's pieces ask of them: the file read again, the new language's labels.
    void LoadCustomCommands(const std::string& path) { m_custom.LoadCustomCommands(path); }
    void RelabelCustomMenu() { m_custom.RelabelCustomMenu(); }
    // After a language switch: the bars' names, their buttons and the status bar's own texts
    // in the new language.
    void RelabelBars();
    // The string each status pane shows, by pane, taken before a language switch, so that
    // RelabelPaneTexts can show the same strings in the new language after it.
    std::map<int, int> PaneStringIds() const;
    void RelabelPaneTexts(const std::map<int, int>& paneStrings);

    // ---- the address box on the main tool bar (AddressBox.cpp) ----
    CAddressBox& Address() { return m_address; }
    QComboBox* AddressBox() const { return m_address.Box(); }
    // Gives the focus back to the active session window, or the background without one.
    void FocusActiveSession();
    // The favourite sites as items of the File pop-up (and of the menu bar with "MenuFavTop").
    void BuildFavoriteMenu();
    // The main tool bar, and an action of its own (a widget's) taken as a command id's action.
    QToolBar* MainToolBar() const { return m_toolBar; }
    void AddCommandAction(int id, QAction* action) { m_actions[id] = action; }

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QObject* MsgObject() override { return this; }

    // A close asked for by the system (SIGTERM, logout): no questions, everything saved.
    void CloseWithoutQuestions();
    bool m_noQuestions = false;
    // The process ends without the frame closing (the X server went away, and the toolkit ends
    // the process at once): the settings are saved as the shut-down saves them, once, without
    // asking or showing anything. Nothing when the shut-down has saved them already.
    void SaveAtSuddenEnd();
    // Writes the screen text of every session to path (GBK lines "serial<TAB>text"), then how
    // the windows lie and what surrounds them; the end-to-end test reads it through
    // VEXAL_SCREEN_DUMP.
    bool DumpSessionScreens(const std::string& path) const;

    // ---- on the desktop: hot keys, boss key, tray, screen lock (DesktopPresence.cpp) ----
    CDesktopPresence& Desktop() { return m_desktop; }
    // The boss key and full screen hide the bars (all, or the floating ones) and bring them
    // back as they were.
    void HideOrRestoreBars(bool restore, bool hideAll);
    void TranslatePopup(QMenu* menu);

    // ---- place and size between runs (WindowPlace.cpp) ----
    CWindowPlace& WindowPlace() { return m_place; }
    const CWindowPlace& WindowPlace() const { return m_place; }

    // ---- room for the terminal (MainFrameScreen.cpp) ----
    // Full screen (FullScreen.cpp) hides every bar and keeps the frame's place for its end.
    bool SetFullScreen(bool on) { return m_full.SetFullScreen(on); }
    bool IsFullScreenMode() const { return m_full.IsFullScreenMode(); }
    QToolBar* FullScreenBar() const { return m_full.FullScreenBar(); }
    // A monitor changed: full screen follows it and the views lay themselves out again.
    void OnDisplayChange();
    // With "AutoSize", the frame size nearest to proposed at which the maximised active session
    // shows whole character cells; nothing when snapping does not apply.
    std::optional<QSize> CalcSnappedSize(QSize proposed) const;
    // The presets of the "模式(&P)" menu.
    void ApplyBarPreset(int id);
    // Keys the frame takes before anyone else; true when handled.
    bool PreTranslateKey(class QKeyEvent* key);
    bool TabCtrlKey(int key, Qt::KeyboardModifiers mods);
    // The command (id and action) a key is bound to; {0, nullptr} when none.
    std::pair<int, QAction*> BoundCommand(const QKeySequence& keys) const;
    bool TranslateAccelerator(const class QShortcutEvent* shortcut);
    void RefreshBoundCommand(const class QKeyEvent* key);
    bool IsKeyTarget(const QObject* watched) const;
    // The mouse at the top edge: in full screen the main tool bar shows and hides in turn.
    void OnTopEdgeHover();
    // The caption buttons for the active session window while the menu bar is hidden.
    void UpdateCaptionButtons();
    void OnCaptionButton(int button);

    // ---- the VBScript host (VbsHost.cpp) ----
    CVbsHost& VbsHost() { return m_vbsHost; }
    const CVbsHost& VbsHost() const { return m_vbsHost; }

    // How often the options were saved by the shut-down (tests check it is once).
    int m_optionsSaved = 0;
    bool m_closed = false;
    // The pictures pane holds a session's picture text (else another text of its own, or none).
    bool m_pictureStatusShown = false;
    bool m_alwaysOnTop = false;
    CTimerTable m_timers;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CMainFrameTest;
    bool CreateBars();
    void CreateStatusBar();
    void LabelStatusPanes();
    void BuildMenus();
    QMenu* BuildPopup(const struct MenuItemDef* items, int count, QWidget* parent);
    void CreateFolders();
    void OnTimer(std::uint32_t id);
    void RestoreBarLayout();
    void ShowTabMenu(int index, QPoint globalPos);
    void ShowBarsMenu(QPoint globalPos);
    void ToggleBar(QWidget* bar);
    void SelectTab(int index);
    // The shut-down sequence; false when the user declined.
    bool ShutDown();
    // The options, the bar layout, the window state and the user's identity, in one rewrite of
    // the settings file; what could not be written is told.
    void SaveSettingsAtExit();
    // Says once what could not be written at exit and where (UTF-8 lines; nothing when empty).
    void TellUnwrittenAtExit(const std::string& lines);
    // The main tool bar, window switch bar, custom-button bar, BBS bar, status bar and ASCII bar.
    std::vector<QWidget*> SixBars() const;
    // The VBScript engine and the site it calls.
    CVbsHost m_vbsHost{*this};
    CDesktopPresence m_desktop{*this};
    std::map<QWidget*, bool> m_savedBars;
    CFullScreen m_full{*this};
    bool m_topBarToggle = true;
    class CCaptionButtons* m_captionButtons = nullptr;
    void WatchDisplays();
    void ApplySnappedSize();
    void ScheduleSnap();
    class QTimer* m_snapTimer = nullptr;
    QSize m_snapAsked;
    CWindowPlace m_place{*this};

    QMdiArea* m_mdiClient = nullptr;
    QToolBar* m_toolBar = nullptr;
    // The string-table texts the status bar was given, by pane: a relabel replaces only those
    // a pane still shows.
    std::map<int, QString> m_givenPaneTips, m_givenPaneTexts;
    QToolBar* m_asciiBar = nullptr;
    QToolBar* m_bbsBar = nullptr;
    CFrameCustomCommands m_custom{*this};
    CAddressBox m_address{*this};
    QAction* m_favoriteSeparator = nullptr;
    CSwitchBar* m_switchBar = nullptr;
    MMStatusBar* m_statusBar = nullptr;
    std::map<int, QAction*> m_actions;
    bool m_selectingTab = false;
    bool m_commandUpdatePending = false;
    qint64 m_lastTabClickMs = 0;
    int m_lastTabClicked = -1;
};

extern CMainFrame* g_mainFrame;

// The main frame's picture script ("viewpic.vbs") for a picture link; false when there is no
// frame or no VBScript engine to run it.
bool RunPictureScript(const std::string& url);

// "EnablePython" is on and the script host runs (board jumps and the file upload need it).
bool PythonReady();

// Opens the custom commands file ("KeyTableFile") for the user to edit. On first use it is
// made from its ".example" beside it, else from the shipped example, else empty, so the editor
// never opens a missing file.
void EditCustomCommandsFile();

// Adds the frame's texts that are strings (tool-bar and BBS-bar buttons, the idle message,
// the lock indicators) to the built-in string table, where language packs find them.
void RegisterFrameStrings();

// The program's icon, in the sizes it is drawn at. The application takes it as the icon of
// every window (the frame, the task bar, the dialogs and the corner of the settings sheets).
QIcon ProgramIcon();

// Applies "Transparent" and "Alpha" to a top-level window.
void ApplyTransparency(QWidget* window);
