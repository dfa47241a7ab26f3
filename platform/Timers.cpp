/*
 * Each id gets one QTimer on first use, kept in the map once stopped, so a handler can kill its
 * own timer mid-tick.
 */
#include "platform/Timers.h"

#include <QTimer>

CTimerTable::CTimerTable(Handler onTimer) : m_onTimer(std::move(onTimer)) {}

CTimerTable::~CTimerTable() = default;

void CTimerTable::SetTimer(std::uint32_t id, int milliseconds) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Connected only at creation: connecting again on a restart would call the handler twice
        // per tick.
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
            if (m_onTimer) m_onTimer(id);
        });
    }
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}

void CTimerTable::KillTimer(std::uint32_t id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->stop();
}

void CTimerTable::KillAll() {
    for (auto& [id, timer] : m_timers) timer->stop();
}

bool CTimerTable::IsSet(std::uint32_t id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int CTimerTable::Interval(std::uint32_t id) const {
    auto it = m_timers.find(id);
    // IsSet is false for an unknown id, so the end iterator is not dereferenced.
    return IsSet(id) ? it->second->interval() : -1;
}
