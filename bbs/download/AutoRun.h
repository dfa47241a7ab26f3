// The send-and-wait engine of the batch downloaders: one armed expectation (a page state and
// the step to run once it shows) for one session. The owner looks at it as soon as the session
// has parsed a received chunk, and on its timer (the longest time between two looks); it never
// blocks and knows nothing of downloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class IDownloadSession;

// Pseudo-states an expectation may name besides the real page states.
constexpr int kExpectListOrArticle = 11;  // a list, article, article end or prompt page
constexpr int kExpectAnything = 12;

enum AutoRunResult : int {
    AutoRunIdle = 0,  // not armed: no keys sent yet
    AutoRunBusy = 1,  // the keys are unanswered, or the page that answers them is not whole yet
    AutoRunReached = 2,
    AutoRunTimedOut = 3,  // more than kAutoRunTimeoutMs since the keys and not reached
    AutoRunWaiting = 4,   // no session, or still within the time-out
};

// The answer to a stall: what the screen really shows.
enum StallChoice : int {
    StallKeepWaiting = -1,
    StallArticleEnd = 0,  // at an article's end: force the return
    StallInArticle = 1,   // inside an article: force a page turn
    StallIsList = 2,      // this is a list
    StallJudge = 3,       // judge automatically
};

constexpr int kAutoRunTimeoutMs = 5000;
// A host that never draws a page's last element (a list without a cursor mark or footer) has
// its page judged once it has been quiet this long.
constexpr int kPageSettleMs = 400;
// Keys that each bring a whole page of their own (a number, Enter, Enter) have their wait judged
// only once the host has been quiet this long: the page that answers an earlier key is whole
// too, and would read as the answer to the last.
constexpr int kAnswersSettleMs = 150;
// Stalls in a row, each answered by keys that brought no page the walk waited for, before the
// walk gives up with a word instead of sending the same keys again and again.
constexpr int kStallRetries = 4;

// The page a list wait waits for is whole: its own last element is drawn, the cursor parked on
// the list's cursor row (its mark at the row's start), or the bottom row drawn anew since
// `bottomMark` (a footer). Half a list (its first rows redrawn, the rest the page before)
// is neither.
bool ListPageWhole(IDownloadSession& session, std::uint32_t bottomMark);
// The bottom row is drawn anew since `bottomMark` and holds something: a page's last element
// (a list's footer, an article page's pager line) has come.
bool BottomRowDrawnSince(IDownloadSession& session, std::uint32_t bottomMark);
class CAutoRun {
public:
    virtual ~CAutoRun() = default;

    void SetView(IDownloadSession* session) { m_view = session; }
    IDownloadSession* View() const { return m_view; }
    // Sends the keys as they stand (they may hold bytes that are not text), then arms. The
    // time limit callers pass is not used: the time-out is always kAutoRunTimeoutMs.
    void Run(std::string_view keys, int expectedState, int nextStep, int timeLimitMs = 30000);
    // Run, for keys each answered with a page of its own (see kAnswersSettleMs).
    void RunMany(std::string_view keys, int expectedState, int nextStep);
    // Arms without sending: the expectation becomes the state shown now.
    void Rearm(int nextStep);
    int Poll() const;
    // The owner's tick: nothing (AutoRunBusy) while the owner is busy; otherwise the poll, and
    // a reached expectation makes its next step the current one.
    int Tick(int busy);
    // Keep waiting: the time-out counts again from now.
    void RestartClock();
    // Told of every chunk the session parsed, before any look: a page that turned in one pass
    // of the answer stays turned, though a later piece of the same answer (a cursor move) is
    // parsed in a pass that finds the bottom row as it was.
    void NoteChunk();
    // The last arming sent no keys (the step only re-armed): the next step may run at once.
    bool RearmedOnly() const { return m_armed && !m_armSent; }
    // A time-out the owner handled: true once kStallRetries of them came in a row without an
    // answer to keys reaching what they waited for.
    bool StallBoundReached() { return ++m_stalls > kStallRetries; }
    // How long no byte has come, as of the last look.
    std::int32_t QuietMs() const { return Now() - m_quietSince; }

    // The monotonic millisecond clock; tests replace it.
    static std::function<std::int32_t()> s_clock;
    static std::int32_t Now();

    std::int32_t m_startTicks = 0;
    IDownloadSession* m_view = nullptr;
    std::int32_t m_armed = 0;
    std::int32_t m_currentStep = 0;
    std::int32_t m_expectedState = 0;
    std::int32_t m_nextStep = 0;
    // Told of every key string just before it is sent (the message detour keeps the screen
    // the keys went to).
    std::function<void(std::string_view keys)> m_beforeSend;

private:
    bool PageWhole() const;
    void FollowBytes();

    bool m_armSent = false;          // the expectation in force came with keys
    bool m_manyAnswers = false;      // ... keys that each bring a page of their own
    bool m_turned = false;           // the article page turned since the keys
    std::uint32_t m_bottomMark = 0;  // the session's bottom-row count when the keys went
    std::int64_t m_seenBytes = -1;   // the received total at the last look
    std::int32_t m_quietSince = 0;   // when it last changed
    int m_stalls = 0;
};

// A pager without a percentage (the classic one of PttBBS-like Maple sites) tells its last page
// only by staying on it: a page key is answered with the same page. The watch follows the bytes
// received, so that "the same page" is judged once the host has been quiet a while, never on half
// an answer.
class StillPagerWatch {
public:
    static constexpr std::int32_t kSettleMs = 400;
    // On every tick of the owner.
    void Note(const IDownloadSession& session);
    // The classic pager shows a page that did not turn, nothing is awaited, and the host has
    // been quiet for kSettleMs. Whether a page key went out is the caller's to know.
    bool StoodStill(IDownloadSession& session) const;

private:
    std::int64_t m_seenBytes = -1;
    std::int32_t m_since = 0;
};

// The stall dialog: it opens and returns at once, so no event loop runs inside a tick; its
// answer (0..3, or -1 when it was cancelled) comes later through `answered`, or never when the
// question goes with its download.
using StallQuestion = std::function<void(std::function<void(int)> answered)>;

// How a stall is answered: the option AskDlg (-1 ask, 0..2 fixed, 3 judge, anything else keep
// waiting). With -1 the question opens, busy is set until it is answered, and `apply` runs with
// the answer then; otherwise `apply` runs at once. Keep waiting restarts the engine's clock and
// reaches `apply` as StallKeepWaiting. run and busy must outlive the question.
void ResolveStallChoice(CAutoRun& run, int askDlgOption, const StallQuestion& ask, int& busy,
                        const std::function<void(int)>& apply);
// Whether a walk that has stalled kStallRetries times in a row stops with a word: unless the
// stall question is asked (the user decides), or the option says to keep waiting.
bool GivesUpOnStalls(int askDlgOption, bool questionOffered);
