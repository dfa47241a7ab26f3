#pragma once
// The first frame of a window, and the start-up marks that time it.
//
// AfterFirstFrame runs its work once the window has been exposed and painted, so that start-up
// work the first frame does not show waits behind it. Header-only, on Qt alone, so that the bare
// window of the start-up measurement (bench/measure_start.py) marks itself the same way.
//
// With VEXAL_START_MARK set, StartMark writes "mark <name> <CLOCK_MONOTONIC ns> <CPU ns>
// <thread CPU ns>" to standard error: the CPU time the process has used is the steadier figure
// on a loaded machine, and the calling (main) thread's own shows what a step costs, which the
// toolkit's threads (its X event reader, the accessibility bus) running beside it do not blur;
// AfterFirstFrame writes "first-frame".

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

inline void StartMark(const char* name) {
    static const bool wanted = std::getenv("VEXAL_START_MARK") != nullptr;
    if (!wanted) return;
    const auto nanoseconds = [](clockid_t clock) {
        timespec now{};
        ::clock_gettime(clock, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    };
    std::fprintf(stderr, "mark %s %lld %lld %lld\n", name, nanoseconds(CLOCK_MONOTONIC),
                 nanoseconds(CLOCK_PROCESS_CPUTIME_ID), nanoseconds(CLOCK_THREAD_CPUTIME_ID));
    std::fflush(stderr);
}

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> work, int fallbackMs)
        : QObject(window), m_window(window), m_work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        // A window that is never exposed (started iconic, hidden by its desktop) must not hold
        // the rest of the start back for ever.
        QTimer::singleShot(fallbackMs, this, [this] { Queue(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == m_window->windowHandle() &&
            m_window->windowHandle()->isExposed())
            Queue();
        return false;
    }

private:
    // The exposure paints the window at once; the work is queued behind that paint.
    void Queue() {
        if (m_queued) return;
        m_queued = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            StartMark("first-frame");
            std::function<void()> work = std::move(m_work);
            deleteLater();
            if (work) work();
        });
    }

    QWidget* m_window;
    std::function<void()> m_work;
    bool m_queued = false;
};

// Owned by the window: the work is dropped with it. Call before the window is shown.
inline void AfterFirstFrame(QWidget* window, std::function<void()> work, int fallbackMs = 1000) {
    new FirstFrameWatch(window, std::move(work), fallbackMs);
}
