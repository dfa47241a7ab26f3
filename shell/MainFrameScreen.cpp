// Giving the terminal more room: full screen, the bar presets, and the keys the frame looks at
// before anything else (Enter to reconnect and Esc to leave full screen with no session open,
// Alt with a menu letter bringing a hidden menu bar back).
#include "session/core/Options.h"
#include "shell/CaptionButtons.h"
#include "shell/MainFrame.h"
#include "shell/MenuTable.h"
#include "shell/StatusBar.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int kPresetSmallest = 34208;   // every bar and the menu bar hidden
constexpr int kPresetLargest = 34209;    // every bar and the menu bar shown
constexpr int kPresetStatusOnly = 34210; // only the status bar, and the menu bar
}  // namespace

bool CMainFrame::SetFullScreen(bool on) {
    if (on == m_fullScreen) return true;
    if (on) {
        HideOrRestoreBars(false, true);
        m_savedGeometry = isMaximized() ? normalGeometry() : geometry();
        m_wasZoomedBeforeFullScreen = isMaximized();
        m_fullScreen = true;
        showFullScreen();
        return true;
    }
    m_fullScreen = false;
    ShowMenuBar(g_options.MenuVisible);
    HideOrRestoreBars(true, false);
    if (m_wasZoomedBeforeFullScreen) {
        showMaximized();
    } else {
        showNormal();
        setGeometry(m_savedGeometry);
        // The window system leaves full screen in its own time and may put its own size back
        // afterwards: the saved place is applied again once it has.
        QTimer::singleShot(0, this, [this] {
            if (!m_fullScreen && !isMaximized() && !isFullScreen()) setGeometry(m_savedGeometry);
        });
    }
    return true;
}

void CMainFrame::ApplyBarPreset(int id) {
    for (QWidget* bar : SixBars())
        bar->setVisible(id == kPresetLargest || (id == kPresetStatusOnly && bar == static_cast<QWidget*>(m_statusBar)));
    g_options.MenuVisible = id != kPresetSmallest;
    ApplyMenuVisible();
}

bool CMainFrame::IsScreenCommand(int id) {
    return id == kPresetSmallest || id == kPresetLargest || id == kPresetStatusOnly;
}

bool CMainFrame::PreTranslateKey(QKeyEvent* key) {
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (m_sessions.m_count == 0 && mods == Qt::NoModifier) {
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            OnCommand(ID_RECONNECT);
            return true;
        }
        if (k == Qt::Key_Escape && m_fullScreen) {
            SetFullScreen(false);
            return true;
        }
    }
    // Alt with the letter of a top-level menu shows a hidden menu bar again.
    if (g_options.AltShowMenu && !menuBar()->isVisible() && mods == Qt::AltModifier && k >= Qt::Key_A && k <= Qt::Key_Z) {
        const QChar letter = QChar(k).toLower();
        for (QAction* action : menuBar()->actions()) {
            const QString text = action->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toLower() == letter) {
                g_options.MenuVisible = true;
                ApplyMenuVisible();
                return false;   // the menu bar then opens its menu
            }
        }
    }
    return false;
}

void CMainFrame::OnTopEdgeHover() {
    if (!m_fullScreen || !m_toolBar) return;
    m_toolBar->setVisible(m_topBarToggle);
    m_topBarToggle = !m_topBarToggle;
}

// Shown while the menu bar is hidden, session windows exist and "CaptionButtons" is on.
void CMainFrame::UpdateCaptionButtons() {
    const bool wanted = g_options.CaptionButtons && !menuBar()->isVisible() && m_sessions.m_count > 0;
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
        if (window->isMaximized()) window->showNormal();
        else window->showMaximized();
        break;
    case CCaptionButtons::kMinimize: window->showMinimized(); break;
    default: break;
    }
}
