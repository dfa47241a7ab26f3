// An instant message over a walk's page. The host draws it over whatever page it showed and
// takes the keys that arrive meanwhile as answers to the message, so the walk can neither
// trust the page state while it is up nor know whether its last keys were acted on. The
// detour holds the walk until the message has gone (answered by the session, or dismissed
// here when nothing answers it) and the page under it is back, then puts the walk back on its
// track, unless its owner takes another (a walk takes an article the message came over again):
// when that page is the one the last keys were sent to, they were lost and go again;
// otherwise they were taken and the walk waits on as it did, unless its owner puts it right. A
// message that does not go holds the walk no longer than any wait may last: then the walk's own
// stall handling takes over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CAutoRun;
class IDownloadSession;

class CMessageDetour {
public:
    // Watches the keys the engine sends; the engine must outlive the detour's use.
    void Attach(CAutoRun& run);
    // Called first on every tick: true while a message holds the walk (the tick does nothing
    // more then).
    bool Holds();
    bool Active() const { return m_active; }

    // Asked first when the message has gone and the page under it is back, with the step the
    // message interrupted: true when the owner has put the walk on another track itself (it
    // takes a covered article again), and the detour leaves the walk to it.
    std::function<bool(int interruptedStep)> m_onGone;

    // Told when the message has gone and the page under it is not the one the last keys were
    // sent to, after the walk's expectation is back. A Maple host takes the first key after a
    // message as the message's own, so keys of more than one stroke may have been taken only in
    // part: the owner may put the walk right here, or leave it to wait on.
    std::function<void()> m_onOtherPage;

private:
    CAutoRun* m_run = nullptr;
    std::uint32_t m_seenCaptures = 0;
    bool m_active = false;
    std::string m_keys, m_screen;            // the keys sent last and the screen they went to
    std::string m_heldKeys, m_heldScreen;    // the same, when the message came
    int m_heldExpected = 0, m_heldNext = 0;  // the expectation the message interrupted
    std::int32_t m_heldSince = 0;            // when the last message came

    std::string ScreenText() const;
    void Resume();
};
