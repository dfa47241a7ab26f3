// The window switch bar: a bar holding one tab per open session window. The main frame fills
// the tabs (they mirror its SessionWindowList) and reacts to their selection; the bar turns
// the mouse wheel into next/previous-window commands and a middle click on a tab into a quick
// leave of that session.
#pragma once

#include <QTabBar>
#include <QToolBar>

#include <functional>

// The tab control of the bar.
class CSwitchTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CSwitchTabCtrl(QWidget* parent = nullptr);

    // Wheel forward (positive delta) sends 32947, backward 32950; a zero delta sends nothing.
    std::function<void(int commandId)> m_sendCommand;
    // Middle button released over a tab (index); only when the frame has session windows.
    std::function<void(int index)> m_onMiddleClick;
    std::function<bool()> m_hasSessions;
    // Right click on a tab (index, global position).
    std::function<void(int index, QPoint globalPos)> m_onTabMenu;
    // Ctrl+Left / Ctrl+Right inside the tab control move the active tab.
    std::function<void(bool right)> m_onMoveKey;

    int m_minTabWidth = 100;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
};

class CSwitchBar : public QToolBar {
    Q_OBJECT
public:
    explicit CSwitchBar(QWidget* parent = nullptr);
    // The bar's name in the active language.
    void Relabel();

    CSwitchTabCtrl* GetTabCtrl() const { return m_tabs; }
    void SetMinTabWidth(int pixels);
    // The tab control is hidden while no session window exists.
    void ShowTabs(bool shown);
    bool TabsShown() const;

    // The bars' context menu (shown by the main frame).
    std::function<void(QPoint globalPos)> m_onContextMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CSwitchTabCtrl* m_tabs;
    QAction* m_tabsAction = nullptr;
};
