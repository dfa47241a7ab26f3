#include "shell/frame/SwitchBar.h"

#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/core/CommandIds.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// The bar's name, from the string table so that a language pack names it too.
constexpr int kWindowBarName = 61267;

}  // namespace

CSwitchTabCtrl::CSwitchTabCtrl(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("switchTabs"));
    setExpanding(false);
    setDrawBase(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    // A click on the tab that is already current leaves the keyboard here, where the arrows
    // walk the windows (a click on another tab gives it to that window's view).
    setFocusPolicy(Qt::ClickFocus);
}

void CSwitchTabCtrl::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0 && m_sendCommand) m_sendCommand(delta > 0 ? ID_NEXT_WINDOW : ID_PREV_WINDOW);
    event->accept();
}

void CSwitchTabCtrl::mousePressEvent(QMouseEvent* event) {
    // The right button's menu comes with the context-menu event that follows the click.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

// A click on a tab gets the tab's menu and nothing else; elsewhere in the control the event goes
// on to the bar, whose menu lists the bars.
void CSwitchTabCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const int index = event->reason() == QContextMenuEvent::Mouse ? tabAt(event->pos()) : -1;
    if (index < 0 || !m_onTabMenu) {
        event->ignore();
        return;
    }
    event->accept();
    m_onTabMenu(index, event->globalPos());
}

void CSwitchTabCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0 && m_onMiddleClick && m_hasSessions && m_hasSessions())
            m_onMiddleClick(index);
        event->accept();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void CSwitchTabCtrl::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        if (m_onMoveKey) m_onMoveKey(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

QSize CSwitchTabCtrl::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    if (size.width() < m_minTabWidth) size.setWidth(m_minTabWidth);
    return size;
}

QSize CSwitchTabCtrl::minimumTabSizeHint(int index) const {
    QSize size = QTabBar::minimumTabSizeHint(index);
    if (size.width() < m_minTabWidth) size.setWidth(m_minTabWidth);
    return size;
}

void CSwitchBar::Relabel() { setWindowTitle(GbkToQString(LoadLangString(kWindowBarName))); }

CSwitchBar::CSwitchBar(QWidget* parent) : QToolBar(parent), m_tabs(new CSwitchTabCtrl(this)) {
    setObjectName(QStringLiteral("switchBar"));
    Relabel();
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setMovable(true);
    setFloatable(false);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tabsAction = addWidget(m_tabs);
    ShowTabs(false);
}

void CSwitchBar::ShowTabs(bool shown) { m_tabsAction->setVisible(shown); }

bool CSwitchBar::TabsShown() const { return m_tabsAction->isVisible(); }

void CSwitchBar::SetMinTabWidth(int pixels) {
    m_tabs->m_minTabWidth = pixels > 0 ? pixels : 0;
    m_tabs->updateGeometry();
    m_tabs->update();
}

void CSwitchBar::contextMenuEvent(QContextMenuEvent* event) {
    QPoint pos = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) pos = mapToGlobal(QPoint(5, 5));
    if (m_onContextMenu) m_onContextMenu(pos);
    event->accept();
}
