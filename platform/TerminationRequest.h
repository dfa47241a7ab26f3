// Whether the program has been asked to end (SIGTERM, SIGINT, SIGHUP). The signal handler sets
// it, so it holds at once, before any event loop has heard of the request: a wait of its own
// (a second start waiting for the copy it woke) stops, and a start whose request was answered
// by a box before the main frame existed closes the frame as soon as it is made.
#pragma once

#include <atomic>

inline std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
