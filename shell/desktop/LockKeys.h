// The keyboard's Caps Lock and Num Lock state, asked of the window system.
#pragma once

struct KeyboardLocks {
    bool capsLock = false;
    bool numLock = false;
};

// True with the state filled in where the window system reports it (X11); false elsewhere
// (the offscreen platform), where the caller leaves its indicators as they are.
bool QueryKeyboardLocks(KeyboardLocks* locks);
