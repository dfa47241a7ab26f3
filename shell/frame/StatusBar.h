// The main frame's status bar: nine panes addressed by pane id, a tooltip per pane and a
// double-click command per pane.
#pragma once

#include <QStatusBar>

#include <functional>
#include <vector>

class QLabel;

class MMStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct PaneInfo {
        int id;
        const char* tooltip;  // UTF-8, null when the pane has no tooltip
    };

    explicit MMStatusBar(QWidget* parent = nullptr);

    // Builds the panes in order; the first one stretches. False when no pane is given.
    bool SetIndicators(const std::vector<PaneInfo>& panes);
    // Sets the text of a pane by id and, for panes with a tooltip, the tooltip text too. A call
    // made while another one runs (through a tooltip update) returns false and changes nothing.
    bool SetPaneText(int paneId, const QString& text, bool update = true);
    QString PaneText(int paneId) const;
    QString PaneToolTip(int paneId) const;
    void SetPaneToolTip(int paneId, const QString& text);
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    int PaneIndex(int paneId) const;
    // Enabled state of an indicator pane (the lock indicators grey out when off).
    void SetPaneEnabled(int paneId, bool enabled);
    bool PaneEnabled(int paneId) const;

    // Called with the pane id of a double-clicked pane (the main frame runs it as a command).
    std::function<void(int paneId)> m_onPaneCommand;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        int id;
        bool hasToolTip;
        QLabel* label;
    };
    std::vector<Pane> m_panes;
};

// The bars' re-entry guard of SetPaneText: one flag for all status bars.
extern bool g_statusPaneBusy;
