// Waiting in tests that run the Qt event loop (timers, sockets, posted events, paints): a test
// waits until what it expects holds, with a bounded time, so that a slow machine waits longer
// instead of failing. The only fixed wait is SettleWithoutExpecting, before a check that
// something did not happen.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Whether done() holds, after running the event loop until it does or ms have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for ms: the time that something that must not happen is given to show
// itself before the test checks that it did not.
inline void SettleWithoutExpecting(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
