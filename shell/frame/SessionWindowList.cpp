/*
 * Keeps the open windows and their serials in two parallel arrays, filled from 0 to m_count - 1,
 * where one index names the same session in both. Adding appends and activates, removing closes
 * the gap, and moving swaps neighbours, so m_active is adjusted along with the entries.
 */
#include "shell/frame/SessionWindowList.h"

#include <cstdlib>
#include <utility>

int g_sessionSerial = 1;

int SessionWindowList::IndexOf(const CChildFrame* window) const {
    if (!window) return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_windows[i] == window) return i;
    return -1;
}

int SessionWindowList::Add(CChildFrame* window) {
    if (!window || IndexOf(window) >= 0 || IsFull()) return -1;
    const int index = m_count;
    m_windows[index] = window;
    // The serial is drawn only after the checks above, so a refused window uses none up.
    m_serials[index] = g_sessionSerial++;
    m_active = index;
    ++m_count;
    return index;
}

int SessionWindowList::Remove(const CChildFrame* window) {
    const int i = IndexOf(window);
    if (i < 0) return m_count;
    // Removing the active entry hands activity to its left neighbour: with 2 active, removing 2
    // leaves 1 active.
    if (i == m_active)
        m_active = i - 1;
    else if (i < m_active)
        --m_active;  // the active window keeps its entry
    for (int k = i; k + 1 < m_count; ++k) {
        m_windows[k] = m_windows[k + 1];
        m_serials[k] = m_serials[k + 1];
    }
    --m_count;
    // The shift leaves the old last slot filled, so it is emptied to drop the stale pointer and
    // serial.
    m_windows[m_count] = nullptr;
    m_serials[m_count] = 0;
    if (m_count == 0) m_active = -1;
    return i;
}

int SessionWindowList::SerialAt(int index) const {
    return index >= 0 && index < m_count ? m_serials[index] : 0;
}

int SessionWindowList::IndexOfSerial(int serial) const {
    if (serial <= 0 || serial >= g_sessionSerial) return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_serials[i] == serial) return i;
    return -1;
}

void SessionWindowList::Swap(int a, int b) {
    std::swap(m_windows[a], m_windows[b]);
    std::swap(m_serials[a], m_serials[b]);
}

int SessionWindowList::MoveOne(int index, bool forward) {
    // An entry that is not the active one stays put and gets its own index back, which is why
    // MoveBy sets m_active before it walks.
    if (m_count < 2 || index != m_active || index < 0 || index >= m_count) return index;
    const int last = m_count - 1;
    int target;
    // With A, B, C and C active, swapping from the end down gives C, A, B.
    if (forward && index == last) {
        // The last entry moving forward becomes the first; the others shift towards the end.
        for (int k = last; k > 0; --k) Swap(k, k - 1);
        target = 0;
    } else if (!forward && index == 0) {
        // The first entry moving backward becomes the last.
        for (int k = 0; k < last; ++k) Swap(k, k + 1);
        target = last;
    } else {
        target = forward ? index + 1 : index - 1;
        Swap(index, target);
    }
    m_active = target;
    return target;
}

int SessionWindowList::MoveBy(int index, int steps) {
    if (steps == 0) return 0;
    if (m_count < 2 || index < 0 || index >= m_count) return steps;
    const int n = m_count;
    int count;
    bool forward;
    if (steps < 0 && index + steps < 0) {
        count = n - ((-(index + steps)) % n) - index;
        forward = true;
    } else if (steps < 0) {
        count = (-steps) % n;
        forward = false;
    } else if (index + steps > n) {
        count = index - ((index + steps) % n);
        forward = false;
    } else {
        // A sum equal to n also lands here: with five entries, index 3 and steps 2, the entry goes
        // to 4 and then rotates to 0.
        count = steps % n;
        forward = true;
    }
    const int savedActive = m_active;
    m_active = index;  // MoveOne moves only the active entry
    int at = index;
    for (int k = 0; k < count; ++k) at = MoveOne(at, forward);
    if (savedActive != index) m_active = savedActive;
    return at;
}
