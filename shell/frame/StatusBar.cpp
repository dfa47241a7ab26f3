#include "shell/frame/StatusBar.h"

#include <QEvent>
#include <QLabel>

bool g_statusPaneBusy = false;

namespace {
// Room for what each pane usually says ("python已初始化", "connected", "行: 5, 列: 8, 共24行").
int MinimumPaneWidth(int paneId) {
    switch (paneId) {
    case 118: return 150;
    case 125: return 120;
    case 119: return 90;
    case 126:
    case 117: return 130;
    default: return 48;
    }
}
}  // namespace

MMStatusBar::MMStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(true); }

bool MMStatusBar::SetIndicators(const std::vector<PaneInfo>& panes) {
    if (panes.empty()) return false;
    for (auto& pane : m_panes) {
        removeWidget(pane.label);
        delete pane.label;
    }
    m_panes.clear();
    bool first = true;
    for (const PaneInfo& pane : panes) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("pane%1").arg(pane.id));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        label->setTextFormat(Qt::PlainText);
        label->installEventFilter(this);
        const bool hasTip = pane.id != 0 && pane.tooltip;
        if (hasTip) label->setToolTip(QString::fromUtf8(pane.tooltip));
        // A fixed least width: a long text is cut off at the pane's edge instead of widening
        // the status bar, and with it the main window.
        label->setMinimumWidth(MinimumPaneWidth(pane.id));
        if (first) {
            addWidget(label, 1);
            first = false;
        } else {
            addPermanentWidget(label);
        }
        m_panes.push_back({pane.id, hasTip, label});
    }
    return true;
}

int MMStatusBar::PaneIndex(int paneId) const {
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == paneId) return static_cast<int>(i);
    return -1;
}

bool MMStatusBar::SetPaneText(int paneId, const QString& text, bool update) {
    if (g_statusPaneBusy) return false;
    const int index = PaneIndex(paneId);
    if (index < 0) return false;
    g_statusPaneBusy = true;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    if (pane.hasToolTip && pane.label->toolTip() != text) pane.label->setToolTip(text);
    // The page recogniser writes its pane after every received chunk, mostly the same text,
    // which paints nothing. A new text is painted with the window's next paint: painted at
    // once, it would take the whole window with it (received rows and all) on every chunk,
    // outside the view's frame pace.
    if (pane.label->text() != text) {
        pane.label->setText(text);
        if (update) pane.label->update();
    }
    g_statusPaneBusy = false;
    return true;
}

QString MMStatusBar::PaneText(int paneId) const {
    const int index = PaneIndex(paneId);
    return index < 0 ? QString() : m_panes[static_cast<std::size_t>(index)].label->text();
}

QString MMStatusBar::PaneToolTip(int paneId) const {
    const int index = PaneIndex(paneId);
    return index < 0 ? QString() : m_panes[static_cast<std::size_t>(index)].label->toolTip();
}

void MMStatusBar::SetPaneToolTip(int paneId, const QString& text) {
    const int index = PaneIndex(paneId);
    if (index >= 0 && m_panes[static_cast<std::size_t>(index)].hasToolTip)
        m_panes[static_cast<std::size_t>(index)].label->setToolTip(text);
}

void MMStatusBar::SetPaneEnabled(int paneId, bool enabled) {
    const int index = PaneIndex(paneId);
    if (index >= 0) m_panes[static_cast<std::size_t>(index)].label->setEnabled(enabled);
}

bool MMStatusBar::PaneEnabled(int paneId) const {
    const int index = PaneIndex(paneId);
    return index >= 0 && m_panes[static_cast<std::size_t>(index)].label->isEnabled();
}

bool MMStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (const Pane& pane : m_panes)
            if (pane.label == watched) {
                if (m_onPaneCommand) m_onPaneCommand(pane.id);
                return true;
            }
    }
    return QStatusBar::eventFilter(watched, event);
}
