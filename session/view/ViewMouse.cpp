// The view's mouse: selection drags, clicks that run the hot area's action, the wheel, the
// double click, the button hooks of scripts, the context menu and text dropped on the view.
#include "session/view/VexalView.h"

#include "session/page/HotCursors.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"
#include "session/core/CommandIds.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

// One set of hooks serves all views. A hook may be unset, so test it before the call.
ViewMouseHooks CVexalView::s_mouseHooks;

namespace {

// How long a press inside the selection waits before it counts as a drag; a release within this
// time makes it a click.
constexpr int kDragDelayMs = 250;

struct MenuItem {
    int id;  // 0: separator
    const char* text;
};

// The view's context menu, in its order.
constexpr MenuItem kContextMenu[] = {
    {ID_EDIT_COPY, "文本复制(&C)"},
    {ID_EDIT_PASTE, "文本粘贴(Ctrl+&V)"},
    {0, nullptr},
    {ID_COPY_COLOUR, "&ANSI 彩色复制"},
    {ID_PASTE_COLOUR, "AN&SI 彩色粘贴"},
    {0, nullptr},
    {kCmdRepairGarbled, "乱码纠错(&R)"},
    {kCmdDownloadArticle, "下载全文(&D)..."},
    {0, nullptr},
    {ID_OPEN_LINK, "打开链接(&U)"},
    {ID_OPEN_LINK_NEW_WINDOW, "新开 &IE 窗口打开"},
    {ID_OPEN_SELECTION, "选定文字作为网址打开(&O)..."},
    {ID_SAVE_LINK, "目标另存为(&E)..."},
    {0, nullptr},
    {ID_DOWNLOAD_PICTURE, "作为图片下载(&P)"},
    {ID_DOWNLOAD_TOOL, "使用下载工具下载(&G)"},
    {0, nullptr},
    {ID_QUICK_LEAVE, "快速离站(&Q)..."},
};

bool SameCell(const int a[2], const int b[2]) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

// Either option enables selecting and clicking links. Sending keys to the host from a click or the
// wheel needs UseMouse itself.
bool CVexalView::MouseActive() const { return g_options.UseMouse || g_options.URLNoMouse; }

void CVexalView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_lastMousePos = pos;
    if (pos.y() < 5 && s_mouseHooks.topEdgeHover) s_mouseHooks.topEdgeHover();
    QPoint term = pos;
    if (MouseActive() && ClientToTerm(term)) {
        int cell[2];
        PointToCell(cell, term);
        // Movement within one cell is dropped here, so the selection is extended and the position
        // pane written only when the cell changes.
        if (!SameCell(cell, g_lastMouseCell)) {
            if (m_selection.Dragging()) {
                if (!(event->buttons() & Qt::LeftButton)) {
                    // The button is up although no release ended the drag, so the drag ends here
                    // and the selection is left as it was.
                    m_selection.SetDragging(false);
                } else {
                    SetViewCursor(kCursorIBeam);
                    // Copied before g_lastMouseCell is overwritten below, because the extending
                    // methods need the cell the drag has just left as well as the anchor and the
                    // new cell.
                    const int previous[2] = {g_lastMouseCell[0], g_lastMouseCell[1]};
                    const std::array<int, 2> anchor = m_selection.Anchor();
                    if (g_options.SelectRect)
                        ExtendBlockSelection(anchor.data(), cell, previous);
                    else
                        ExtendStreamSelection(anchor.data(), cell, previous);
                }
            }
            g_lastMouseCell[0] = cell[0];
            g_lastMouseCell[1] = cell[1];
            if (g_options.CursorPos)
                ::SetStatusText(kPaneMouse, QString::asprintf("%d, %d", cell[1] + 1, cell[0] + 1));
        }
    } else if (g_options.HideMouse && !g_mouseShown && g_mouseIdleTicks > 10) {
        ShowMouseCursor(true);
    }
    // While dragging, the I-beam set above must stay, so the usual choice of pointer is skipped.
    if (!m_selection.Dragging()) OnSetCursor(pos, true);
}

void CVexalView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        HidePicture(PictureHide::ButtonPress);
    // buttons() already includes the button being pressed, so this is true on the second press,
    // whichever button came first.
    const bool bothButtons =
        (event->buttons() & Qt::LeftButton) && (event->buttons() & Qt::RightButton);
    // A new press starts a new click: a mark left by an earlier right release must not swallow
    // this click's context menu event.
    m_rightUpHandled = false;
    if (event->button() == Qt::RightButton) {
        m_rightDown = true;
        QPoint term = pos;
        if (g_options.UseMouse && ClientToTerm(term) && g_options.NewBossKey && bothButtons)
            emit bossKeyPressed();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // StartDragOrClear reads this when its delay runs out, to tell a held button from a click.
    m_leftReleased = false;
    // Windows asks for the pointer on every button message; the action follows the press.
    OnSetCursor(pos, false);
    if (!MouseActive()) return;
    QPoint term = pos;
    ClientToTerm(term);
    int anchor[2];
    PointToCell(anchor, term);
    // Set even when the press lands in the selection, since LeftButtonUp compares the release cell
    // with the anchor to recognise a click.
    m_selection.SetAnchor(anchor);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The old selection survives only if ViewDrag is on, Ctrl is up and the pressed cell is
    // selected; otherwise a new one starts here. Cells are stored column first, while
    // IsCellSelected takes the row first.
    if (!g_options.ViewDrag || ctrl || !HasSelection() || !IsCellSelected(anchor[1], anchor[0])) {
        m_selection.SetDragging(true);
        ClearSelection();
        g_lastMouseCell[0] = anchor[0];
        g_lastMouseCell[1] = anchor[1];
        if (g_options.NewBossKey && bothButtons) emit bossKeyPressed();
        return;
    }
    QTimer::singleShot(kDragDelayMs, this, [this] { StartDragOrClear(); });
}

void CVexalView::StartDragOrClear() {
    if (m_leftReleased) {
        ClearSelection();  // a plain click inside the selection
        return;
    }
    // The argument false keeps the spaces, which the link commands drop.
    const std::string text = GetSelectionAsLink(false);
    auto* data = new QMimeData;
    data->setText(ScreenTextToQString(text));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data here, so it must not be deleted separately. exec then
    // runs its own event loop until the drop or a cancel.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void CVexalView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    QPoint term = pos;
    const bool inside = ClientToTerm(term);
    int cell[2];
    PointToCell(cell, term);
    if (event->button() == Qt::LeftButton) {
        m_leftReleased = true;
        LeftButtonUp(event);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        MiddleButtonUp(inside, cell);
        return;
    }
    // A right release counts only if its press came to this view, so one that began elsewhere
    // opens no menu.
    if (event->button() == Qt::RightButton && m_rightDown) {
        m_rightDown = false;
        // Set before the call because the menu runs its own event loop inside it: a context menu
        // event arriving meanwhile must find the mark and not open a second menu.
        m_rightUpHandled = true;
        RightButtonUp(pos, inside, cell);
    }
}

// The context menu belongs to the release, as on Windows, so that the script's hook sees the
// click first and can keep the menu away by answering something other than None. X11 would
// open it on the press and the menu would then take the release.
void CVexalView::RightButtonUp(QPoint pos, bool inside, const int cell[2]) {
    if (g_options.UseMouse && inside && s_mouseHooks.buttonUp &&
        s_mouseHooks.buttonUp("OnRButtonUp", m_session->m_sessionId, cell[0], cell[1]) ==
            ButtonHook::Handled)
        return;
    ShowContextMenu(pos, false);
}

// The middle button is a script's when it has the button's hook; otherwise it pastes the X
// selection, as the paste command pastes the clipboard (X users paste what they selected
// with it).
void CVexalView::MiddleButtonUp(bool inside, const int cell[2]) {
    // Any answer but Missing uses up the click, even when the script did not handle it; for the
    // right button only Handled does.
    if (g_options.UseMouse && inside && s_mouseHooks.buttonUp &&
        s_mouseHooks.buttonUp("OnMButtonUp", m_session->m_sessionId, cell[0], cell[1]) !=
            ButtonHook::Missing)
        return;
    if (QGuiApplication::clipboard()->supportsSelection())
        PasteFromClipboard(g_options.AnsiCP, QClipboard::Selection);
}

void CVexalView::LeftButtonUp(QMouseEvent* event) {
    if (!MouseActive()) return;
    // Must come before the dragging flag is cleared below, as the flag is what shows that this
    // release ends a drag.
    if (m_selection.Dragging()) OfferSelection();  // the end of a drag that selected
    if (g_options.AutoCopy && HasSelection()) {
        // Deferred to the event loop, so the copy runs after this release has been dealt with.
        QTimer::singleShot(0, this, [this] { emit frameCommand(ID_EDIT_COPY); });
    }
    m_selection.SetDragging(false);
    QPoint term = event->position().toPoint();
    ClientToTerm(term);
    int cell[2];
    PointToCell(cell, term);
    // The script is only told of the click; its answer is not looked at and the click goes on.
    if (s_mouseHooks.buttonUp)
        s_mouseHooks.buttonUp("OnLButtonUp", m_session->m_sessionId, cell[0], cell[1]);
    if (!SameCell(cell, m_selection.Anchor().data())) return;  // a drag, not a click
    // A double click arrives as press, release, double click, release. The first release has
    // already run the action, so the second only clears the mark.
    if (m_selection.DoubleClicked()) {
        m_selection.SetDoubleClicked(false);
        return;
    }
    const int row = term.y() / std::max(1, m_metrics.lineHeight);
    const bool live = m_sock.m_connected && m_session->m_replayMode == 0;
    // On rows 2 to 21 of this page, counted from 0, the script comes before the hot area, whose
    // action is not looked at.
    if (live && PageState() == PageScriptLeft && row >= 2 && row <= 21) {
        if (g_options.UseMouse && s_mouseHooks.scriptingActive && s_mouseHooks.scriptingActive() &&
            s_mouseHooks.runScriptCode)
            s_mouseHooks.runScriptCode("ViewHotArticle(" + std::to_string(row) + ")\n",
                                       m_session->m_sessionId);
    } else if (const std::string& action = m_hot.Action(); !action.empty()) {
        // A leading 0xFF marks an action the view runs itself: SetLinkHotArea stores 0xFF, 0x03
        // and the address, and ActivateLink gets it from the 0x03 on. Other actions are the bytes
        // to send to the host, hence the replay test below.
        if (static_cast<std::uint8_t>(action[0]) == 0xFF) {
            ActivateLink(std::string_view(action).substr(1));
            return;
        }
        if (m_session->m_replayMode == 0 && g_options.UseMouse) {
            SendBytes(action);
            return;
        }
    }
    // cellWidth spans two columns, so half of it is one: with a width of 16, x = 100 is column 12.
    // A cell width of 0 or 1 would otherwise divide by zero.
    const int column = term.x() / std::max(1, m_metrics.cellWidth / 2);
    MoveEditorCursorTo(column, row);
}

void CVexalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt sends this event in place of the second press, so mousePressEvent does not run for it;
    // the anchor is still that of the first press.
    m_leftReleased = false;
    QPoint term = event->position().toPoint();
    if (!g_options.UseMouse || !ClientToTerm(term) || m_session->m_replayMode != 0) return;
    const int row = term.y() / std::max(1, m_metrics.lineHeight);
    // The top three rows send "1" and the first byte of the Enter key; the bottom row of a list
    // sends "$".
    if (row < 3)
        SendBytes(std::string("1") + m_session->m_enterKey[0]);
    else if (PageState() == PageList && row == m_session->m_termHeight - 1)
        SendBytes("$");
    m_selection.SetDoubleClicked(true);
}

void CVexalView::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!g_options.UseMouse) return;
    // Qt reports 120 for one notch. The division drops the remainder: 240 gives 2 steps, while 60
    // or -60 gives 0 and sends nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    QPoint term = event->position().toPoint();
    ClientToTerm(term);
    int cell[2];
    PointToCell(cell, term);
    const int state = PageState();
    // The last four columns, 76 to 79 on an 80-column screen, send other keys while an article is
    // shown.
    const bool rightEdge = m_sock.m_connected && m_session->m_replayMode == 0 &&
                           (state == PageArticle || state == PageArticleEnd) &&
                           cell[0] >= m_session->m_termWidth - 4;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool up = steps > 0;
    // The right edge is tested before Ctrl, so it wins when both apply. Ctrl turns the arrow keys
    // into Page Up and Page Down.
    const char* key = rightEdge ? (up ? "l" : "n")
                      : ctrl    ? (up ? "\x1b[5~" : "\x1b[6~")
                                : (up ? "\x1b[A" : "\x1b[B");
    // One key for each notch: a delta of 360 sends three.
    for (int i = 0; i < std::abs(steps); ++i) SendBytes(key);
}

void CVexalView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The right button's release opens it, whether the window system sends this on the press
    // or after the release.
    if (event->reason() == QContextMenuEvent::Mouse && (m_rightDown || m_rightUpHandled)) {
        // The mark covers one event only, so a later request that does not come from the button
        // still opens the menu.
        m_rightUpHandled = false;
        return;
    }
    ShowContextMenu(event->pos(), event->reason() == QContextMenuEvent::Keyboard);
}

void CVexalView::ShowContextMenu(QPoint clientPoint, bool fromKeyboard) {
    if (g_options.HideMouse && !g_options.UseMouse && !g_options.URLNoMouse && !g_mouseShown)
        ShowMouseCursor(true);
    // A menu key has no pointer position to go by, so the menu opens near the view's top-left
    // corner.
    if (fromKeyboard) clientPoint = QPoint(5, 5);
    QMenu menu(window());
    menu.setObjectName(QStringLiteral("menu1029"));
    for (const MenuItem& item : kContextMenu) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        // The choice is read back from this id, so translateMenu can change the texts without
        // affecting which command runs.
        action->setData(item.id);
        // Worked out afresh at each opening, from the selection, link, connection and clipboard of
        // that moment.
        action->setEnabled(IsViewCommandEnabled(item.id));
    }
    if (s_mouseHooks.translateMenu) s_mouseHooks.translateMenu(&menu);
    QAction* chosen = menu.exec(mapToGlobal(clientPoint));
    if (!chosen) return;
    const int id = chosen->data().toInt();
    // OnViewCommand returns false for ids it does not run, such as kCmdRepairGarbled and
    // ID_QUICK_LEAVE; these go on to the frame.
    if (!OnViewCommand(id)) emit frameCommand(id);
}

void CVexalView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CVexalView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        // Copy is forced whatever the source proposes, because a move could make the source delete
        // its text.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CVexalView::dropEvent(QDropEvent* event) {
    // Dropped text goes to the main tool bar's address box; without one it is let go.
    if (event->source() == this || !event->mimeData()->hasText()) {
        // Text dragged out of this view by StartDragOrClear is refused here, so a selection
        // dropped back on it does nothing.
        event->ignore();
        return;
    }
    if (s_mouseHooks.addressBox) s_mouseHooks.addressBox(QStringToGbk(event->mimeData()->text()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
