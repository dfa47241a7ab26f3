// The pause and the ZMODEM notice driven by the real platform timer table on a Qt event loop,
// as the session view drives them.
#include "session/emu/AnsiEmulator.h"
#include "platform/Timers.h"
#include "tests/lib/TestApp.h"
#include "tests/lib/EventWaits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

class TimerHost : public ITerminalHost, public IEmulatorObserver {
public:
    CAnsiEmulator emu{this, this};
    bool paused = false;
    std::string sent;
    CTimerTable timers{[this](std::uint32_t id) {
        timers.KillTimer(id);
        if (id == ID_TIMER_RESUME)
            emu.OnResumeTimer();
        else if (id == ID_TIMER_ZMODEM)
            emu.OnZmodemTimer();
    }};

    TimerHost() {
        emu.SetSettings(EmulatorSettings{});
        emu.Reset();
    }
    bool IsPaused() const override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    void SetTimer(std::uint32_t id, int ms) override { timers.SetTimer(id, ms); }
    int Send(const char* bytes, int length) override {
        sent.append(bytes, std::size_t(length));
        return length;
    }
    std::string Row0() const { return emu.GetRowText(0).substr(0, 40); }
};

TEST(EmulatorTimerTest, PauseResumesOnTheTimer) {
    App();
    TimerHost host;
    QElapsedTimer clock;
    clock.start();
    host.emu.Feed("one\x1b[50Mtwo");
    EXPECT_EQ(host.Row0().substr(0, 6), "one   ");
    EXPECT_TRUE(host.timers.IsSet(ID_TIMER_RESUME));
    ASSERT_TRUE(WaitFor([&] { return host.emu.IsReady(); }));
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_EQ(host.Row0().substr(0, 6), "onetwo");
    EXPECT_FALSE(host.paused);
    EXPECT_FALSE(host.timers.IsSet(ID_TIMER_RESUME));
}

// The host chooses the pause, but never for longer than a few seconds.
TEST(EmulatorTimerTest, PauseLengthIsTheHostsUpToTheCap) {
    App();
    const struct {
        const char* sequence;
        int ms;
    } cases[] = {{"\x1b[M", 10},
                 {"\x1b[200M", 200},
                 {"\x1b[5000M", kMaxPauseMs},
                 {"\x1b[999999999M", kMaxPauseMs}};
    for (const auto& c : cases) {
        TimerHost host;
        host.emu.Feed(c.sequence);
        EXPECT_TRUE(host.paused) << c.sequence;
        EXPECT_EQ(host.timers.Interval(ID_TIMER_RESUME), c.ms) << c.sequence;
    }
    EXPECT_LE(kMaxPauseMs, 10000);
}

TEST(EmulatorTimerTest, ZmodemNoticeStaysWithoutBlocking) {
    App();
    TimerHost host;
    QElapsedTimer clock;
    clock.start();
    host.emu.Feed("**\x18"
                  "B0000\r\x8a\x11"
                  "ok");
    EXPECT_TRUE(host.emu.IsHeld());  // Feed returned before the wait was over: it is a timer
    EXPECT_EQ(host.sent, std::string(8, '\x18'));
    EXPECT_EQ(host.Row0().substr(0, 26), " ZModem not supported yet.");
    ASSERT_TRUE(WaitFor([&] { return host.emu.IsReady(); }));
    EXPECT_GE(clock.elapsed(), 150);  // timers may fire a little early, never much
    EXPECT_EQ(host.Row0().substr(0, 26), "okModem not supported yet.");
}

}  // namespace
