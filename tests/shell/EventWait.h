// Waiting in tests of real widgets: the shared waits, with the longer default time that a start
// of the whole program on a loaded machine needs.
#pragma once

#include "tests/lib/EventWaits.h"

// Whether done() holds, after running the event loop until it does or ms have passed.
inline bool Spin(const std::function<bool()>& done, int ms = 20000) { return WaitFor(done, ms); }
