// The terminal window of one session. The view owns its session (CVexalSession: the
// connection, the emulator with its screen, the page recogniser and the site record) and shows
// it: five fonts and the back buffer the screen is painted into, the mouse, the keys and the
// dialogs the session asks for. It knows nothing of the frame around it: the frame sets the
// session's serial, connects the signals (title, close request, frame commands) and the status
// panes go through SetStatusText.
//
// The shell's use:
//   auto* view = new CVexalView(site, childFrame);      // site copied into the session's
//   view->Session().m_sessionId = serial; view->Session().m_quickConnect = ...;
//   connect(view, &CVexalView::closeRequested, childFrame, &QWidget::close);
//   view->Connect();              // or view->OpenCaptureFile(path) for a ".vxt" file
//   ... view->Reconnect() while it is offline, view->CloseSession() before the frame closes.
#pragma once

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "session/emu/AnsiEmulator.h"
#include "session/core/SiteRecord.h"
#include "session/term/VexalSession.h"
#include "session/view/AnsiCopy.h"
#include "session/view/ViewKeyTable.h"
#include "session/view/ViewLayout.h"
#include "session/view/ViewMouse.h"
#include "session/view/CellColours.h"
#include "session/view/HotArea.h"
#include "session/view/ReplyQueue.h"
#include "session/view/TermSelection.h"
#include "session/view/TerminalFonts.h"
#include "session/view/TerminalPainter.h"

#include "session/page/ViewStatus.h"
#include "session/core/CommandIds.h"

#include <QClipboard>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class CUserPassDlg;
class QInputMethodEvent;
class QMessageBox;
class QPainter;

// View timers.
constexpr std::uint32_t ID_TIMER_BLINK = 3001;   // blinking, caret, cursor pane, mouse hiding
constexpr std::uint32_t ID_TIMER_SCRIPT = 3002;  // script timer event and anti-idle
constexpr std::uint32_t ID_TIMER_HOVER = 3003;   // picture-link hover

// Program-wide mouse pointer state (hidden while the user types).
extern bool g_mouseShown;
extern int g_mouseIdleTicks;
void ShowMouseCursor(bool show);

class CVexalView : public QWidget, public CMsgTarget {
    Q_OBJECT

public:
    explicit CVexalView(const SiteRecord& site = SiteRecord(), QWidget* parent = nullptr);
    // A view of a session made elsewhere (the view owns it from now on).
    explicit CVexalView(std::unique_ptr<CVexalSession> session, QWidget* parent = nullptr);
    ~CVexalView() override;
    // The status panes this session writes (connection state, cursor position) show its own
    // state again: called when its window becomes the active one.
    void ShowSessionPanes();
    // A session's connection state reaches the pane only while it is the active session (it
    // is kept for when it becomes active again).
    void ShowConnectionStatus(const std::string& text);
    // Options changed while the session runs (reloaded, or set in the options sheet) reach
    // the emulator, the page recogniser and the view's timers at once.
    void ApplyProgramOptions();
    CVexalView(const CVexalView&) = delete;
    CVexalView& operator=(const CVexalView&) = delete;

    // The session the view shows: its connection, emulator, page recogniser and site record.
    CVexalSession& Session() { return *m_session; }
    const CVexalSession& Session() const { return *m_session; }

    // ---- what other parts read and set ----
    // The cell sizes and the top left of the terminal area in the view.
    const CellMetrics& Metrics() const { return m_metrics; }
    ViewOrigin Origin() const { return m_origin; }
    // A cell's height over its width, from the site (0: the cells take the window's shape).
    int CharHWRatio() const { return m_charHWRatio; }
    void SetCharHWRatio(int ratio) { m_charHWRatio = ratio; }
    // A file transfer runs on this session.
    bool DownloadRunning() const { return m_downloadRunning != 0; }
    void SetDownloadRunning(bool on) { m_downloadRunning = on ? 1 : 0; }
    // The user's folder, where the message logs go.
    const std::string& UserDir() const { return m_userDir; }
    void SetUserDir(std::string dir) { m_userDir = std::move(dir); }
    // The open instant-message dialog (null: none); one opened by hand is made the open one.
    QWidget* MessageDialog() const { return m_msgDlg; }
    void SetMessageDialog(QWidget* dialog) { m_msgDlg = dialog; }
    // The link under the mouse (its text, and whether it names a picture).
    const std::string& LinkText() const { return m_linkText; }
    void SetLinkText(std::string text) { m_linkText = std::move(text); }
    bool LinkIsPicture() const { return m_linkIsPicture != 0; }
    // The long-line overlay.
    CMoreLine& MoreLine() { return m_moreLine; }
    const CMoreLine& MoreLine() const { return m_moreLine; }

    // Frames ask whether this view belongs to the active session window (blinking and the
    // cursor pane run only there). Unset: every view counts as active.
    static std::function<bool(const CVexalView*)> s_isActiveView;
    bool IsActiveSession() const;

    // ---- layout ----
    // Cell sizes for a client size; hands the computed values back (also to frames that size a
    // window to whole cells) and keeps at least 2 pixels in the members.
    void CalcCellMetrics(int cx, int cy, int* outCellWidth = nullptr, int* outLineHeight = nullptr);
    void BuildFontSet(int cx, int cy);
    void SetViewportOrigin();
    bool ClientToTerm(QPoint& point) const;
    // mode 0 plain; 1 and 2 also annotate / restore IP addresses on the shown rows.
    void RefreshLayout(int mode = 0);
    void ToggleGreyPalette();
    const CCellColours& Colours() const { return m_colours; }
    // Shift+PageUp / Shift+PageDown: there is no scroll-back, so both commands stay disabled
    // and the keys go to the host as page keys (the view claims them before any accelerator).
    bool IsScrollBackEnabled() const { return false; }
    bool OnCommand(int id);

    // ---- painting (the painter does it; these are the view's entry points) ----
    CTerminalPainter& Painter() { return m_painter; }
    const CTerminalPainter& Painter() const { return m_painter; }
    void InvalidateRows(int first = -1, int last = -1) { m_painter.InvalidateRows(first, last); }
    void RepaintRect(int col1, int row1, int col2, int row2) {
        m_painter.RepaintRect(col1, row1, col2, row2);
    }
    // Columns left..right-1, absolute rows top..bottom.
    void PaintLines(int left, int top, int right, int bottom) {
        m_painter.PaintLines(left, top, right, bottom);
    }
    void UpdateCaret() { m_painter.UpdateCaret(); }
    void OnBlinkTimer();
    // Start the timer when it rests; a running one is left as it is.
    void StartBlinkTimer();
    void StartScriptTimer();
    QRect CaretRect(int column, int absRow) const { return m_painter.CaretRect(column, absRow); }
    // The painted terminal area, with every received screen painted into it.
    const QImage& BackBuffer() { return m_painter.BackBuffer(); }
    void SetOnTop(bool onTop) { m_painter.SetOnTop(onTop); }
    bool HasBackBuffer() const { return m_painter.HasBackBuffer(); }
    bool RepaintPending() const { return m_painter.RepaintPending(); }
    // Repaints of received screens so far (for the benchmarks).
    std::uint64_t FramesPainted() const { return m_painter.FramesPainted(); }
    // The cell fonts, with the site's choice of faces and sizes.
    CTerminalFonts& Fonts() { return m_fonts; }
    const CTerminalFonts& Fonts() const { return m_fonts; }
    // What the painter reads of the selection and the hot area.
    bool CellSelected(int column, int absRow) const;
    bool CellHot(int column, int absRow) const;

    // ---- session ----
    // The per-site keys of the session and of the view (full: also those that only a new
    // connection takes).
    void LoadViewSiteOptions(bool full);
    void Connect() { m_session->Connect(); }
    // Shift and Ctrl toggle the copy's auto-login and SSH flags; the default reads the keyboard.
    void Reconnect();
    void Reconnect(Qt::KeyboardModifiers mods);
    void OpenCaptureFile(const std::string& path) { m_session->OpenCaptureFile(path); }
    void CloseSession();
    // The account dialog for the session's SSH log-in.
    void AskForAccount(const std::string& user, const std::string& password, int askState);
    void OnAccountDialogDone(CUserPassDlg* dlg, int result);
    void DismissAccountDialog();
    // A warning in a box of its own that waits for nobody.
    void TellUser(const QString& text);
    bool IsOnline() const { return m_session->IsOnline(); }

    // ---- keyboard and input method ----
    // A key press; true when the table or the character handler used it.
    // repeat and keyFlags are what the script's key hook gets (the count and flags of a
    // Windows key-down message).
    bool OnKeyDown(int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeat = 1,
                   int keyFlags = 0);
    void OnChar(std::uint8_t ch, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void SendInputText(const QString& text);  // input-method result, converted for the site
    // GBK text the user produced (typed pairs, input-method results, pasted text) goes out
    // through the site's input conversion: every sender of user text calls this.
    void SendUserText(const std::string& gbk);
    // Text the program sends by itself (engine keys, titles, replies, macros) goes out as typed
    // text would: its line ends are the session's Enter key and it passes the site's input
    // conversion. Every sender of program text takes this way.
    std::string ProgramText(std::string_view gbk) const;
    int SendProgramText(std::string_view gbk);
    void StepOffHalfChar();
    int PageState() const { return m_session->PageState(); }

    // ---- view timers and the session's after-pass step ----
    void SetTimer(std::uint32_t id, int ms) { m_timers.SetTimer(id, ms); }
    bool TimerRuns(std::uint32_t id) const { return m_timers.IsSet(id); }
    // Received chunks are painted at display pace; the program's own screens at once.
    void RepaintRows(int from, int to);
    void MatchAutoLogin(std::string_view run) { m_session->MatchAutoLogin(run); }
    void RecognizePage() { m_session->RecognizePage(); }
    // After every recognition pass the pointer and hot area follow the new page.
    void UpdateCursorShape();
    TermRect HotRect() const { return m_hot.Rect(); }
    const CHotArea& HotArea() const { return m_hot; }
    bool SelectionRows(int& top, int& bottom) const;
    void ClearSelection();
    void SetStatusText(int pane, const std::string& text);

    // ---- what the session asks of its window ----
    // What WM_NEW_MAIL and WM_BBS_MESSAGE carry for this view.
    std::uintptr_t ViewHandle() const { return reinterpret_cast<std::uintptr_t>(this); }
    // Shows or hides the article editor (created through s_createEditDlg when first shown).
    void ShowEditDlg(bool show);
    // The article editor (null: not made yet), and the editor made through s_createEditDlg
    // when there is none.
    QWidget* EditDlg() const { return m_editDlg; }
    QWidget* MakeEditDlg();
    static inline std::function<QWidget*(CVexalView* view)> s_createEditDlg;
    // The attachment-upload page: the text of screen row 1 (its address) goes to the hook.
    void OpenUploadDlg();
    static inline std::function<void(CVexalView* view, const std::string& rowText)>
        s_showUploadAttDlg;
    // A chunk was fed: the message check on page state 10.
    void OnChunkFed();

    // ---- instant messages, quick leave, attachments, chat text (ViewMessages.cpp) ----
    // A message was captured on this pass (page state 10): announce, log, then answer it
    // automatically (autoReplyMode) or queue the reply dialog.
    void OnBbsMessage(bool autoReplyMode);
    // From the open reply dialog: send its reply (send) or the decline, then close the turn.
    void SendMessageReply(bool send, const std::string& replyGbk = std::string());
    // Appends a message to its log when MsgRecord is on; one that could not be logged is said
    // in the message pane.
    void LogMessage(const CMessage& message);
    // Leaves the current page and logs off with one macro (or the script's QuickAway).
    void QuickAway();
    // Command 32777 (the frame asks for the file): its bytes as a Base64 MIME attachment.
    void SendAttachment(const std::string& path, const std::string& content);
    // Opens the reply dialog (modal to the user, without a nested event loop) for this view;
    // the dialog calls SendMessageReply when it ends. Unset: no dialog, the reply is declined.
    static inline std::function<QWidget*(CVexalView* view, const CMessage& message, bool multiLine,
                                         const QString& timeText)>
        s_openMessageDlg;
    // Quick leave through the user's script: true when scripting is on and the call was made.
    static inline std::function<bool(int sessionId, bool autoMailBack)> s_scriptQuickAway;
    // The main frame's idle counter (the screen lock); the keep-alive must not reset it.
    static inline int* s_programIdleSeconds = nullptr;
    // The picture preview after the hover delay (the picture window plugs in here).
    static inline std::function<void(CVexalView* view)> s_previewHoverPicture;
    // Starts or stops the 100 ms hover timer of a picture link under the mouse.
    void StartPictureHover();
    void StopPictureHover();

    // ---- window messages ----
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QObject* MsgObject() override { return this; }
    void OnTimer(std::uint32_t id);
    void OnScriptTimer();

    // Hooks for the parts built on the view (hot areas, links, the script host); unset ones
    // do nothing.
    using KeyDownHook = std::function<int(int vk, int repeat, int flags)>;  // non-zero consumes
    void SetKeyDownHook(KeyDownHook hook) { m_keyDownHook = std::move(hook); }

    // ---- mouse, selection, clipboard, links, hot areas (ViewMouse.cpp, ViewSelection.cpp,
    // ViewClipboard.cpp, ViewLinks.cpp, ViewHotAreas.cpp) ----
    // Terminal-area point to a cell boundary (column 0..W, row 0..H-1).
    void PointToCell(int out[2], QPoint termPoint) const;
    bool HasSelection() const { return !m_selection.Empty(); }
    const CTermSelection& Selection() const { return m_selection; }
    bool IsCellSelected(int absRow, int column) const;
    void RedrawSelection();
    void ExtendBlockSelection(const int anchor[2], const int cell[2], const int previous[2]);
    void ExtendStreamSelection(const int anchor[2], const int cell[2], const int previous[2]);
    // The selection with its colours, and without (or the link under the mouse), in GBK.
    std::string CopyAnsiText();
    std::string CopyText();
    // The colour copy's options in force for this session (its Esc text, the copy settings).
    AnsiCopyOptions CopyOptions() const;
    // The copy and paste commands: the clipboard side. A copy fills one 16,000-byte block
    // (never cut inside a GBK pair), its lines ending in LF as desktop text does, and clears
    // the selection (a paste takes CR LF, LF and CR alike); "CopyUnicode" gives the clipboard
    // Unicode text only, otherwise the program's GBK bytes go along as they are, so that a
    // paste with "PasteUnicode" off gets them back byte for byte.
    void CopyToClipboard(bool withColours);
    // The paste commands read the clipboard; the middle button reads the X selection.
    void PasteFromClipboard(bool withColours, QClipboard::Mode from = QClipboard::Clipboard);
    // A selection made with the mouse is offered as the X selection (PRIMARY) at once, in
    // the form of a copy without colours, as X terminals offer theirs; the selection stays and
    // the clipboard is left to the copy commands. Nothing where the desktop has no such
    // selection.
    void OfferSelection();
    // The F1 key off a KBS site: the long-line overlay for the row under the mouse (the
    // cursor's row when the mouse is elsewhere) goes up, or the one shown comes down.
    void ToggleMoreLine();
    void PasteAnsiText(const std::string& gbk);
    void PastePlainText(const std::string& gbk);
    void PasteText(std::string text);
    // The large-paste question runs in the program's own event loop: the session may end and
    // the window close while it is up. A yes after the session ended sends nothing; a second
    // large paste while it is up is dropped.
    void AskToPaste(std::string text, int state);
    void SendPaste(std::string text, int state);
    // A Maple site asks its new post's questions one by one and in an order of its own, so a
    // pasted post there is typed by the BBS layer: Ctrl-P, each answer once its question
    // shows, then bodyKeys (the bytes as sent) in the site's editor and the editor's save.
    // Unset: a Maple site takes the paste as typed text.
    static inline std::function<void(CVexalView& view, const std::string& title,
                                     const std::string& bodyKeys)>
        s_typeMaplePost;
    // A pasted post's body as sent: converted for the site, re-flowed when that is on, its
    // line ends the Enter key.
    std::string PastedBodyKeys(std::string body);
    // The keys of a text re-flowed at the user's width, when it has lines too long for the
    // terminal and the re-flow is on.
    std::optional<std::string> ReflowedKeys(const std::string& text);
    bool ReflowText(const std::string& text);
    bool AskWrapSettings();
    // Pasted and typed text take the same way to the host: the site's input conversion.
    std::string ConvertInputForSite(const std::string& gbk) const;
    // Hot areas.
    bool OnSetCursor(QPoint clientPoint, bool mouseMessage);
    void SetHotArea(TermRect rect, CHotArea::Kind kind, bool block);
    // The area's state and its rows repainted, the pop-ups left alone; true when it changed.
    bool MarkHotArea(TermRect rect, CHotArea::Kind kind, bool block);
    // The pointer left the view for another control or window.
    void OnPointerLeft();
    void ClearHotArea() {
        SetHotArea(TermRect{}, CHotArea::kOther, true);
        m_hot.ClearAction();
    }
    void MoveEditorCursorTo(int column, int row);
    // Links.
    bool FindUrlAt(int column, int row, UrlHit& hit);
    void SetLinkHotArea(const UrlHit& hit);
    bool CallParseUrlHook(int column, int row, ParsedUrl& record);
    bool SpanToCellRect(int mouseOffset, TermRect& rect, ParsedUrl& record) const;
    void ActivateLink(std::string_view action);
    std::string GetSelectionAsLink(bool dropSpaces);
    std::string LinkCommandText(bool dropSpaces);
    bool IsViewCommandEnabled(int id);
    void ShowIpLocationTip(const std::string& ipText, QPoint point);
    // The pop-up goes when the mouse leaves the address (for anywhere but the pop-up itself),
    // a key is typed, the view loses the focus or is hidden, or new text is drawn where the
    // address was.
    void HideIpLocationTip();
    // The pop-up is shown and the pointer rests on it.
    bool PointerOnIpTip() const;
    void MarkIpLocations(int first, int last, bool restore);
    void StartHoverTimer();
    void ShowContextMenu(QPoint clientPoint, bool fromKeyboard);
    bool OnViewCommand(int id);
    void SetViewCursor(int shape);

    static ViewMouseHooks s_mouseHooks;

signals:
    void titleChanged(const QString& title);
    void closeRequested();
    void frameCommand(int id);
    void bossKeyPressed();
    void sessionOpened();
    void sessionClosed();
    // The recogniser read another page, sub-state or digest entry kind: the commands that
    // depend on the page may change their state.
    void pageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The IP pop-up's leave, and the exposure of the window the view is in.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the host

private:
    CellMetrics m_metrics;
    ViewOrigin m_origin;
    int m_charHWRatio = 2;
    int m_lastStepOffTime = 0;
    std::uint8_t m_hasFocus = 0;
    std::uint8_t m_initialised = 0;
    std::uint8_t m_downloadRunning = 0;
    std::string m_userDir;
    QWidget* m_msgDlg = nullptr;   // the open instant-message dialog
    QWidget* m_editDlg = nullptr;  // owned; deleted first when the view goes
    int m_ctrlCCopied = 0, m_ctrlVPasted = 0;
    // A typed lead byte waiting for its trail byte: kept per view, so a character typed in
    // another window never completes it.
    std::uint8_t m_pendingLeadByte = 0;
    std::string m_imeText;         // composition kept for "IMEChar"
    std::string m_cursorPaneText;  // what this view last wrote into the cursor pane (GBK)
    // The account dialog while it is open. It runs in the program's own event loop, so network
    // handlers never run inside a dialog of theirs and the view may close while it is up.
    QPointer<CUserPassDlg> m_accountDlg;
    QPointer<QMessageBox> m_pasteQuestion;
    KeyDownHook m_keyDownHook;
    std::string m_linkText;
    std::uint8_t m_linkIsPicture = 0;
    CMoreLine m_moreLine;
    // The view's share of each parse pass's after-step (the session has read the page): the
    // pointer, hot area and selection follow the new screen and IP addresses are marked; rows
    // these change join the damage.
    void FollowPass(ScreenDamage& damage, TermRect hotBefore);
    // What the session's after-pass step asks of the view.
    class SessionWindow final : public ISessionWindow {
    public:
        explicit SessionWindow(CVexalView& view) : m_view(view) {}
        TermRect HotRows() const override { return m_view.HotRect(); }
        void FollowPass(ScreenDamage& damage, TermRect hotBefore) override {
            m_view.FollowPass(damage, hotBefore);
        }
        void OnScreenErased() override { m_view.m_moreLine.Restore(); }

    private:
        CVexalView& m_view;
    };
    SessionWindow m_sessionWindow{*this};
    std::unique_ptr<CVexalSession> m_session;
    // The session's parts by the names the view's code reads them by.
    CVexalSock& m_sock;
    CAnsiEmulator& m_emu;
    CViewSTatus& m_status;
    SiteRecord& m_site;
    CTimerTable m_timers;
    CCellColours m_colours;
    CTermSelection m_selection;
    CReplyQueue<CMessage> m_replies;  // messages waiting for the reply dialog, one open at a time
    CTerminalPainter m_painter{*this};
    CTerminalFonts m_fonts{
        [this] { return QSize(m_painter.DeviceColumn(), m_painter.DeviceRowHeight()); }};
    TermKeyContext KeyContext(Qt::KeyboardModifiers mods) const;
    void SendBytes(const std::string& bytes);
    void UpdateCursorPane();
    // The session's signals reach the view's handlers.
    void FollowSession();
    // The font keys of the site, read whenever the session reads its own.
    void LoadFontOptions();
    void ShowNextMessageDlg();
    void OnHoverTimer();
    // Mouse state of the handlers.
    void LeftButtonUp(QMouseEvent* event);
    void MiddleButtonUp(bool inside, const int cell[2]);
    void RightButtonUp(QPoint pos, bool inside, const int cell[2]);
    // A text of the screen (GBK, or BIG5 on a BIG5 screen) onto the clipboard or the X
    // selection, in the forms the copy commands give it.
    void PutOnDesktop(std::string_view screenText, QClipboard::Mode to);
    // The characters of such a text, read in the screen's own code page.
    QString ScreenTextToQString(std::string_view screenText) const;
    void StartDragOrClear();
    bool MouseActive() const;
    int m_pressButtons = 0;
    QPoint m_lastMousePos;
    // The pointer's global place, from the window's enter and move events (none seen yet:
    // empty).
    std::optional<QPoint> m_pointerSeen;
    int m_lastCursorShape = -1;
    void DrawMoreLine(class QPainter& p);
    // The input method's composition while one is under way (empty text: none).
    struct Preedit {
        QString text;
        int cursor = 0;  // the caret's place in the text
        bool cursorShown = true;
        QList<QTextLayout::FormatRange> formats;
    };
    Preedit m_preedit;
    QRect m_preeditDrawn;  // where the last paint drew it
    void SetPreedit(const QInputMethodEvent& event);
    // The composition laid out in the main face, its top left for a text width wide, the
    // area it covers and its caret, in view coordinates.
    std::unique_ptr<QTextLayout> PreeditLayout() const;
    QPoint PreeditOrigin(int width) const;
    QRect PreeditArea() const;
    QRect PreeditCaretRect() const;
    int PreeditCaretWidth() const;
    void DrawPreedit(class QPainter& p);
    CHotArea m_hot;             // the tracker ignores moves within one cell of it
    QPointer<QWidget> m_ipTip;  // the IP pop-up this view showed last
    std::string m_ipTipText;    // and its text (GBK)
    QPoint IpTipPlace(QSize size, QPoint clientPoint) const;
    void HidePicture(PictureHide why) const;
    bool m_ipTipKept = false;  // the hover just looked at put it up again
    bool m_leftReleased = true;
    // The right button is down: the context menu waits for its release.
    bool m_rightDown = false;
    // Its release was handled and no button has gone down since: a context menu event of the
    // window system that comes after the release (some send it there) is the same click.
    bool m_rightUpHandled = false;
};
