// Giving the terminal more room: display changes, the bars around it (their presets, and
// hidden for full screen and the boss key), snapping the frame to whole character cells, and
// the keys the frame looks at before anything else (Enter to reconnect and Esc to leave full
// screen with no session open, Alt with a menu letter bringing a hidden menu bar back).
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "shell/desktop/CaptionButtons.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/SwitchBar.h"
#include "session/core/CommandIds.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {}  // namespace

// A monitor added, removed or resized: full screen follows it, and every view lays itself out
// again with a back buffer for the new display.
void CMainFrame::OnDisplayChange() {
    m_full.FollowMonitor();
    RefreshAllLayouts();
}

void CMainFrame::WatchDisplays() {
    const auto watch = [this](QScreen* added) {
        connect(added, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
        connect(added, &QScreen::availableGeometryChanged, this, [this] { OnDisplayChange(); });
    };
    for (QScreen* each : QGuiApplication::screens()) watch(each);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* added) {
        watch(added);
        OnDisplayChange();
    });
    // Queued: the frame moves to a remaining monitor first.
    connect(
        qApp, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChange(); },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- whole character cells

std::optional<QSize> CMainFrame::CalcSnappedSize(QSize proposed) const {
    if (!g_options.AutoSize || isMaximized() || isMinimized() || m_full.IsFullScreenMode() ||
        isFullScreen())
        return std::nullopt;
    CChildFrame* active = ActiveChild();
    if (!active || !active->isMaximized() || !active->m_view) return std::nullopt;
    // Everything between the frame's edge and a view's cells: the frame's bars and borders,
    // the session window's, and the view's own (the three add up to this one difference).
    const QSize overhead = size() - active->m_view->contentsRect().size();
    if (overhead.width() < 0 || overhead.height() < 0) return std::nullopt;  // not laid out yet
    const QSize client = proposed - overhead;
    int neededWidth = 0, neededHeight = 0;
    for (int i = 0; i < m_sessions.m_count; ++i) {
        CVexalView* view = m_sessions.m_windows[i] ? m_sessions.m_windows[i]->m_view : nullptr;
        if (!view) continue;
        int cellWidth = 0, lineHeight = 0;  // cellWidth spans two columns
        view->CalcCellMetrics(client.width(), client.height(), &cellWidth, &lineHeight);
        neededWidth = std::max(neededWidth, view->Session().m_termWidth * cellWidth / 2);
        neededHeight = std::max(neededHeight, view->Session().m_termHeight * lineHeight);
    }
    if (neededWidth <= 0 || neededHeight <= 0) return std::nullopt;
    return QSize(neededWidth, neededHeight) + overhead;
}

// Runs once a resize has settled (a drag is never fought); the frame keeps its position.
void CMainFrame::ApplySnappedSize() {
    const std::optional<QSize> snapped = CalcSnappedSize(size());
    if (!snapped || *snapped == size()) {
        m_snapAsked = QSize();
        return;
    }
    // Asked for this size already and the window system gave another: leave it there.
    if (*snapped == m_snapAsked) return;
    m_snapAsked = *snapped;
    resize(*snapped);
}

void CMainFrame::ScheduleSnap() {
    if (!g_options.AutoSize) return;
    if (!m_snapTimer) {
        m_snapTimer = new QTimer(this);
        m_snapTimer->setSingleShot(true);
        m_snapTimer->setInterval(150);
        connect(m_snapTimer, &QTimer::timeout, this, [this] { ApplySnappedSize(); });
    }
    m_snapTimer->start();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    m_place.RememberNormalGeometry();
    m_place.PostponeFit();
    ScheduleSnap();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    m_place.RememberNormalGeometry();
    m_place.PostponeFit();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_place.OnShown();
}

void CMainFrame::ApplyBarPreset(int id) {
    for (QWidget* bar : SixBars())
        bar->setVisible(id == ID_BARS_LARGEST ||
                        (id == ID_BARS_STATUS_ONLY && bar == static_cast<QWidget*>(m_statusBar)));
    g_options.MenuVisible = id != ID_BARS_SMALLEST;
    ApplyMenuVisible();
}

bool CMainFrame::PreTranslateKey(QKeyEvent* key) {
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (m_sessions.m_count == 0 && mods == Qt::NoModifier) {
        // Enter in the address box is the box's own: it runs what was typed.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) &&
            !m_address.IsAddressBoxEdit(QApplication::focusWidget())) {
            OnCommand(ID_RECONNECT);
            return true;
        }
        if (k == Qt::Key_Escape && m_full.IsFullScreenMode()) {
            m_full.SetFullScreen(false);
            return true;
        }
    }
    if (m_sessions.m_count > 1 && m_switchBar &&
        QApplication::focusWidget() == m_switchBar->GetTabCtrl())
        return TabCtrlKey(k, mods);
    // Alt with the letter of a top-level menu shows a hidden menu bar again.
    if (g_options.AltShowMenu && !menuBar()->isVisible() && mods == Qt::AltModifier &&
        k >= Qt::Key_A && k <= Qt::Key_Z) {
        const QChar letter = QChar(k).toLower();
        for (QAction* action : menuBar()->actions()) {
            const QString text = action->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toLower() == letter) {
                g_options.MenuVisible = true;
                ApplyMenuVisible();
                return false;  // the menu bar then opens its menu
            }
        }
    }
    return false;
}

std::pair<int, QAction*> CMainFrame::BoundCommand(const QKeySequence& keys) const {
    for (const auto& [id, action] : m_actions)
        if (action->shortcuts().contains(keys)) return {id, action};
    return {0, nullptr};
}

// A key bound to a command may also be a menu-bar letter ("查看(&V)", a favourite's "(&1)") or a
// button's mnemonic; the toolkit then calls the shortcut ambiguous and runs nothing. The
// command's binding wins, as accelerators are translated before menu letters.
bool CMainFrame::TranslateAccelerator(const QShortcutEvent* shortcut) {
    if (!shortcut->isAmbiguous() || QApplication::activeWindow() != this) return false;
    QAction* action = BoundCommand(shortcut->key()).second;
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

// The states of the commands follow the program lazily; the command a key is bound to gets its
// state now, before the toolkit decides what the key runs.
void CMainFrame::RefreshBoundCommand(const QKeyEvent* key) {
    if (QApplication::activeWindow() != this) return;
    const auto [id, action] =
        BoundCommand(QKeySequence(QKeyCombination(key->modifiers(), Qt::Key(key->key()))));
    if (action) action->setEnabled(QueryCommand(id).enabled);
}

// A key press travels from the widget it was sent to up through its parents, and the
// application's filter sees it at every step; the frame looks at it once, before the target
// does, as a message is looked at before it is dispatched. By the time a parent sees the key
// the target may have acted on it (the address box opens a session and moves the focus).
bool CMainFrame::IsKeyTarget(const QObject* watched) const {
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* target = focus ? focus : this;
    return watched == target && target->window() == this;
}

// With the focus in the tab control the arrows walk the windows (with Ctrl they move the
// active tab), and every other key stops there: typing never lands in a session by surprise.
bool CMainFrame::TabCtrlKey(int key, Qt::KeyboardModifiers mods) {
    const bool ctrl = mods & Qt::ControlModifier;
    if (key == Qt::Key_Left)
        OnCommand(ctrl ? ID_TAB_LEFT : ID_PREV_WINDOW);
    else if (key == Qt::Key_Right)
        OnCommand(ctrl ? ID_TAB_RIGHT : ID_NEXT_WINDOW);
    else
        return true;
    // The walk goes on from the tabs: activating a window would otherwise take the focus.
    m_switchBar->GetTabCtrl()->setFocus(Qt::TabFocusReason);
    return true;
}

void CMainFrame::OnTopEdgeHover() {
    if (!m_full.IsFullScreenMode() || !m_toolBar) return;
    m_toolBar->setVisible(m_topBarToggle);
    m_topBarToggle = !m_topBarToggle;
}

// Shown while the menu bar is hidden, session windows exist and "CaptionButtons" is on.
void CMainFrame::UpdateCaptionButtons() {
    const bool wanted =
        g_options.CaptionButtons && !menuBar()->isVisible() && m_sessions.m_count > 0;
    if (wanted && !m_captionButtons) {
        m_captionButtons = new CCaptionButtons(m_mdiClient);
        m_captionButtons->onButton = [this](int button) { OnCaptionButton(button); };
    }
    if (m_captionButtons) {
        m_captionButtons->setVisible(wanted);
        if (wanted) m_captionButtons->Place();
    }
}

void CMainFrame::OnCaptionButton(int button) {
    QMdiSubWindow* window = m_mdiClient ? m_mdiClient->activeSubWindow() : nullptr;
    if (!window) return;
    switch (button) {
    case CCaptionButtons::kClose: window->close(); break;
    case CCaptionButtons::kMaximize:
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
        break;
    case CCaptionButtons::kMinimize: window->showMinimized(); break;
    default: break;
    }
}

std::vector<QWidget*> CMainFrame::SixBars() const {
    std::vector<QWidget*> bars;
    for (QWidget* bar : std::initializer_list<QWidget*>{
             m_toolBar, m_switchBar, m_custom.CustomBar(), m_bbsBar, m_statusBar, m_asciiBar})
        if (bar) bars.push_back(bar);
    return bars;
}

void CMainFrame::HideOrRestoreBars(bool restore, bool hideAll) {
    m_full.HideOrRestoreBar(restore);
    for (QWidget* bar : SixBars()) {
        if (restore) {
            auto it = m_savedBars.find(bar);
            if (it != m_savedBars.end()) bar->setVisible(it->second);
            continue;
        }
        m_savedBars[bar] = bar->isVisible();
        auto* toolBar = qobject_cast<QToolBar*>(bar);
        if (hideAll || (toolBar && toolBar->isFloating())) bar->hide();
    }
}
