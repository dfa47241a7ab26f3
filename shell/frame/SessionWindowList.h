// The main frame's list of open session windows, in the order of their tabs.
//
// The list holds frames it does not own (each window destroys itself) and, beside each, the
// serial that names the session for scripts. Serials come from g_sessionSerial, start at 1 and
// are never handed out twice, so a script that keeps the serial of a closed session finds
// nothing rather than somebody else's session.
#pragma once

class CChildFrame;

// The next serial to hand out; only grows.
extern int g_sessionSerial;

class SessionWindowList {
public:
    static constexpr int kMaxWindows = 200;

    int m_active = -1;
    int m_count = 0;
    CChildFrame* m_windows[kMaxWindows] = {};
    int m_serials[kMaxWindows] = {};

    // Index of the window, -1 when absent (a null window included).
    int IndexOf(const CChildFrame* window) const;
    bool IsFull() const { return m_count >= kMaxWindows; }

    // Appends the window with the next serial and makes it the active entry. Returns its
    // index; -1 when the window is null, already listed (nothing changes) or the list is full.
    int Add(CChildFrame* window);
    // Removes the window; returns the index it had, or m_count when it was not listed.
    int Remove(const CChildFrame* window);
    // Serial of the entry at index, 0 when the index is outside the list.
    int SerialAt(int index) const;
    // Index of the entry with this serial, -1 when none. Serials that were never issued are
    // refused without a search.
    int IndexOfSerial(int serial) const;

    // Moves the active entry one place; at either end the list rotates (see the .cpp).
    int MoveOne(int index, bool forward);
    // Moves the entry at index by steps places, one step at a time, never passing an end.
    int MoveBy(int index, int steps);

private:
    void Swap(int a, int b);
};
