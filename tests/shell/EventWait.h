// Waiting in tests of real widgets: the event loop runs (timers, sockets, posted events) until
// a condition holds or the time is up, so a slow machine waits longer instead of failing.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

// Whether done() holds, after running the event loop until it does or ms have passed.
inline bool Spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for ms.
inline void SpinFor(int ms) {
    Spin([] { return false; }, ms);
}
