/*
 * Floats a row of flat tool buttons over the top right corner of its parent widget and passes each
 * click on through onButton as the button's number. The row filters its parent's events and places
 * itself again whenever the area is resized or gains a child.
 */
#include "shell/desktop/CaptionButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

CCaptionButtons::CCaptionButtons(QWidget* area) : QWidget(area) {
    setObjectName(QStringLiteral("captionButtons"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    struct Def {
        int value;
        const char* tip;
        QStyle::StandardPixmap icon;
    };
    // Laid out left to right as a caption shows them.
    const Def defs[] = {{kMinimize, "Minimize", QStyle::SP_TitleBarMinButton},
                        {kMaximize, "Maximize/Restore", QStyle::SP_TitleBarMaxButton},
                        {kClose, "Close", QStyle::SP_TitleBarCloseButton}};
    for (const Def& d : defs) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("caption%1").arg(d.value));
        button->setToolTip(QString::fromLatin1(d.tip));
        button->setIcon(style()->standardIcon(d.icon));
        button->setAutoRaise(true);
        // Copied for the lambda, which outlives both the loop and the local table that d refers
        // to.
        const int value = d.value;
        // A click counts only when released on the button (QToolButton's own rule).
        connect(button, &QToolButton::clicked, this, [this, value] {
            if (onButton) onButton(value);
        });
        layout->addWidget(button);
    }
    area->installEventFilter(this);
    Place();
}

// The size is settled first because the position depends on it: a row 60 wide in an area 800 wide
// goes to x = 740.
void CCaptionButtons::Place() {
    adjustSize();
    if (QWidget* area = parentWidget()) move(area->width() - width(), 0);
    raise();
}

bool CCaptionButtons::eventFilter(QObject* watched, QEvent* event) {
    // A child added later is stacked above the row, which Place then raises again.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        Place();
    return QWidget::eventFilter(watched, event);
}
