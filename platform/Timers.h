// Per-window timer table: timers are named by small integer ids, as window timers are.
// SetTimer on an id that runs restarts it with the new interval; OnTimer is called on the
// owning thread for every tick until KillTimer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

class CTimerTable {
public:
    using Handler = std::function<void(std::uint32_t id)>;

    explicit CTimerTable(Handler onTimer);
    ~CTimerTable();
    CTimerTable(const CTimerTable&) = delete;
    CTimerTable& operator=(const CTimerTable&) = delete;

    void SetTimer(std::uint32_t id, int milliseconds);
    void KillTimer(std::uint32_t id);
    void KillAll();
    bool IsSet(std::uint32_t id) const;
    // Interval of a running timer, or -1.
    int Interval(std::uint32_t id) const;

private:
    Handler m_onTimer;
    std::map<std::uint32_t, std::unique_ptr<QTimer>> m_timers;
};
