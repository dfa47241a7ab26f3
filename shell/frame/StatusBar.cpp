#include "shell/frame/StatusBar.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

bool g_statusPaneBusy = false;

namespace {
// A pane shows its whole text while the bar has room for it; a narrower pane (a small screen,
// a long message) ends its text with an ellipsis and shows the whole in its tool tip. So the
// panes never widen the window past its screen, nor cut a text without saying.
class StatusPane : public QLabel {
public:
    explicit StatusPane(QWidget* parent) : QLabel(parent) {}

    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        const int frame = 2 * frameWidth();
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("M\u2026")) + m.left() +
                         m.right() + frame,
                     QLabel::minimumSizeHint().height());
    }
    bool Elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFrame(&p);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&p, area, int(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip && Elided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            return true;
        }
        return QLabel::event(event);
    }
};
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
        auto* label = new StatusPane(this);
        label->setObjectName(QStringLiteral("pane%1").arg(pane.id));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        label->setTextFormat(Qt::PlainText);
        label->installEventFilter(this);
        const bool hasTip = pane.id != 0 && pane.tooltip;
        if (hasTip) label->setToolTip(QString::fromUtf8(pane.tooltip));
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
