// Calls into the terminal view for duties that later pieces add to it (quick leave comes with
// the BBS automation): each is made only when the view has it, so the shell builds either way.
#pragma once

template <class View>
void QuickAwayIfPossible(View* view) {
    if (!view) return;
    if constexpr (requires(View & v) { v.QuickAway(); }) view->QuickAway();
}
