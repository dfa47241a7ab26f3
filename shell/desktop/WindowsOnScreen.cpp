#include "shell/desktop/WindowsOnScreen.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <algorithm>

namespace {

// What a window manager adds around a window (title bar, borders), as it decorates the
// program's windows that show: a dialog is decorated the same way once mapped, and its frame
// is what must fit. Nothing where no window shows decorated (no window manager).
QSize DecorationOfShownWindows() {
    QSize most;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        most = most.expandedTo(top->frameGeometry().size() - top->size());
    }
    return most;
}

class DialogFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow() && !dialog->property(kFitted).toBool()) {
                dialog->setProperty(kFitted, true);
                Fit(*dialog);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* kFitted = "vexalFittedToScreen";

    static void Fit(QDialog& dialog) {
        const QScreen* screen = dialog.screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QSize decoration = DecorationOfShownWindows();
        const QSize room = (area.size() - decoration).expandedTo(QSize(1, 1));
        if (dialog.width() > room.width() || dialog.height() > room.height())
            dialog.resize(dialog.size().boundedTo(room).expandedTo(dialog.minimumSize()));
        // The frame's corner inside the area, title bar first.
        const QSize outer = dialog.size() + decoration;
        QPoint at = dialog.pos();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
        if (at != dialog.pos()) dialog.move(at);
    }
};

}  // namespace

void KeepDialogsOnScreen(QApplication& app) { app.installEventFilter(new DialogFitter(&app)); }
