/*
 * Exercises Win32-style messaging and timers on top of Qt's event loop. Messages go to a
 * CMsgTarget, whose handler runs on the thread that owns it: posted ones wait in a queue until
 * events are processed, sent ones hand back the handler's result. The message tests read what a
 * recording target saw after pumping events through WaitFor, so a check placed before the pump
 * sees the queued state. The timer test counts callbacks in the same way.
 */
#include "platform/Messages.h"
#include "platform/Timers.h"
#include "tests/lib/TestApp.h"
#include "tests/lib/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <vector>

namespace {

// QObject comes first because MsgObject returns this object itself: deleting the recorder also
// destroys the object that its pending messages depend on.
struct Recorder : QObject, CMsgTarget {
    std::vector<UINT> seen;
    Qt::HANDLE lastThread = nullptr;
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
        seen.push_back(msg);
        lastThread = QThread::currentThreadId();
        // The result depends on both parameters, so a sender can tell that they and the return
        // value came through: 40 and 2 give 42.
        return static_cast<LRESULT>(w) + l;
    }
    QObject* MsgObject() override { return this; }
};

}  // namespace

TEST(Messages, PostIsQueuedAndDeliveredInOrder) {
    App();
    Recorder r;
    EXPECT_TRUE(PostMessage(&r, WM_DATA_READY));
    EXPECT_TRUE(PostMessage(&r, WM_SESSION_CLOSED, 3));
    // Still empty because posting returns before the handler runs, even on the owner's own thread.
    EXPECT_TRUE(r.seen.empty());
    WaitFor([&] { return r.seen.size() == 2; });
    EXPECT_EQ(r.seen, (std::vector<UINT>{WM_DATA_READY, WM_SESSION_CLOSED}));
    EXPECT_FALSE(PostMessage(nullptr, WM_DATA_READY));
}

TEST(Messages, SendFromWorkerRunsOnOwnerThreadAndReturnsResult) {
    App();
    Recorder r;
    LRESULT result = 0;
    QThread* worker = QThread::create([&] { result = SendMessage(&r, WM_PLINK_DATA, 40, 2); });
    worker->start();
    // Events must be pumped here: the handler runs on this thread, so going straight to the
    // blocking wait() would leave SendMessage in the worker without an answer.
    WaitFor([&] { return worker->isFinished(); });
    worker->wait();
    delete worker;
    EXPECT_EQ(result, 42);
    EXPECT_EQ(r.lastThread, QThread::currentThreadId());
    // A send from the owner's own thread gives its result without any pumping by the test.
    EXPECT_EQ(SendMessage(&r, WM_NEW_MAIL, 1, 1), 2);
}

// The window behind a target is destroyed with a message on its way: the message is dropped.
// The target's handler stays callable here, so a delivery shows up as a record, not only as
// a use after free.
TEST(Messages, PostedToDestroyedTargetIsDropped) {
    App();
    struct WindowGone : CMsgTarget {
        std::vector<UINT> seen;
        QObject* window = new QObject;
        LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
            seen.push_back(msg);
            return 0;
        }
        QObject* MsgObject() override { return window; }
    } gone;
    ASSERT_TRUE(PostMessage(&gone, WM_DATA_READY));
    delete gone.window;
    // A later message to a live target arrives only after the earlier one had its turn.
    Recorder later;
    ASSERT_TRUE(PostMessage(&later, WM_SESSION_CLOSED));
    WaitFor([&] { return !later.seen.empty(); });
    ASSERT_EQ(later.seen, std::vector<UINT>{WM_SESSION_CLOSED});
    EXPECT_TRUE(gone.seen.empty()) << "delivered to a destroyed window";
}

// A heap object handed in wParam reaches the handler, or is freed exactly once when the message
// is dropped: no target, or a target destroyed before delivery.
TEST(Messages, OwnedPayloadIsFreedWhenTheMessageIsDropped) {
    App();
    static int freed = 0;
    // The lambda has no captures, so the counter is static, and it is set back to zero for a
    // repeated run in one process.
    freed = 0;
    const WParamDrop drop = [](WPARAM w) {
        ++freed;
        DeleteWParam<int>(w);
    };
    auto* r = new Recorder;
    EXPECT_TRUE(
        PostOwnedMessage(r, WM_OPEN_SESSION, reinterpret_cast<WPARAM>(new int(1)), 0, drop));
    delete r;
    // Gives a message that outlived its target the chance to show itself before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(freed, 1) << "dropped with its target";

    EXPECT_FALSE(
        PostOwnedMessage(nullptr, WM_OPEN_SESSION, reinterpret_cast<WPARAM>(new int(2)), 0, drop));
    EXPECT_EQ(freed, 2) << "no target";

    struct Taker : Recorder {
        LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
            // The handler owns the payload and frees it without touching the counter; the base
            // then gets 0 in place of the dead pointer.
            DeleteWParam<int>(w);
            return Recorder::OnMessage(msg, 0, l);
        }
    } taker;
    EXPECT_TRUE(
        PostOwnedMessage(&taker, WM_OPEN_SESSION, reinterpret_cast<WPARAM>(new int(3)), 0, drop));
    WaitFor([&] { return !taker.seen.empty(); });
    EXPECT_EQ(taker.seen.size(), 1u);
    EXPECT_EQ(freed, 2) << "delivered: the handler owns it";
}

TEST(Messages, FixedValuesAndRegisteredIds) {
    EXPECT_EQ(WM_CHAT_TEXT, 1925u);
    EXPECT_EQ(WM_OPTIONS_APPLIED, 1944u);
    UINT a = RegisterWindowMessage("TaskbarCreated");
    // Registered ids start at 0xC000, above fixed ones such as 1925 and 1944, so the two kinds
    // cannot collide.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, RegisterWindowMessage("TaskbarCreated"));
    EXPECT_NE(a, RegisterWindowMessage("Other"));
}

TEST(Timers, TicksUntilKilledAndRestartsWithNewInterval) {
    App();
    std::vector<std::uint32_t> ticks;
    CTimerTable timers([&](std::uint32_t id) {
        ticks.push_back(id);
        // The timer is killed from inside its own callback, on the third tick.
        if (ticks.size() == 3) timers.KillTimer(id);
    });
    timers.SetTimer(3013, 1);
    EXPECT_TRUE(timers.IsSet(3013));
    EXPECT_EQ(timers.Interval(3013), 1);
    WaitFor([&] { return ticks.size() >= 3; });
    // One more round of events, in which a tick left over after the kill would raise the count to
    // 4.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(timers.IsSet(3013));
    EXPECT_EQ(timers.Interval(3013), -1);
    timers.SetTimer(7, 50);
    // Setting an id that is already running replaces its interval: 50 becomes 60.
    timers.SetTimer(7, 60);
    EXPECT_EQ(timers.Interval(7), 60);
}
