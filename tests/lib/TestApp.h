// The one Qt application of a test program, made on first use and never destroyed: Qt's own
// exit handlers outlive statics. A test of widgets asks for `App<QApplication>()`, any other
// test for `App()`; later calls return the application the first one made.
#pragma once

#include <errno.h>

#include <QCoreApplication>
#include <cstdlib>

template <class Application = QCoreApplication>
Application& App() {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    if (!QCoreApplication::instance()) new Application(argc, argv);
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    // A program that made a lesser application first cannot show widgets: stop loudly.
    if (!app) std::abort();
    return *app;
}
