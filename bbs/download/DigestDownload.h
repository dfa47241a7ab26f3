// The step logic of the digest download: walks a board's digest tree depth-first from the
// directory on screen with the BBS's own keys, one page per directory listing its entries as
// links and one per article, named by their number path ("3-12-5.htm"). Driven through the
// send-and-wait engine; a cancelled walk can be recorded (".ddv") and resumed.
#pragma once

#include "bbs/download/AutoRun.h"
#include "session/page/EntryParsers.h"
#include "bbs/download/HtmlConvert.h"
#include "bbs/download/MessageDetour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDownloadSession;

// The ".ddv" file, little-endian, exactly kSize bytes.
struct DigestResumeRecord {
    static constexpr int kLevels = 100;
    static constexpr std::size_t kSize = 31668;
    static constexpr std::size_t kOffRow0 = 0, kRowSize = 256, kOffDepth = 256, kOffFolder = 260,
                                 kPathSize = 300, kOffIndexPath = 560, kOffParentPaths = 860,
                                 kOffNumbers = 30860, kOffParentEnds = 31260,
                                 kOffCurrentNumber = 31660, kOffCurrentEnd = 31664;

    std::string row0;
    int depth = 0;
    std::string folder;
    std::string indexPath;
    std::vector<std::string> parentPaths;  // depth entries
    std::vector<std::int32_t> numbers;
    std::vector<std::uint32_t> parentEnds;
    std::int32_t currentNumber = 0;
    std::uint32_t currentEnd = 0;

    std::string ToBytes() const;
    // Refuses (with an explanation) a record of another size, a depth outside 0..99, a text
    // without its terminator and an end offset beyond its page's size.
    bool FromBytes(const std::string& bytes, std::string& error);
};
static_assert(DigestResumeRecord::kOffParentPaths + 100 * DigestResumeRecord::kPathSize ==
              DigestResumeRecord::kOffNumbers);
static_assert(DigestResumeRecord::kOffNumbers + 400 == DigestResumeRecord::kOffParentEnds);
static_assert(DigestResumeRecord::kOffCurrentEnd + 4 == DigestResumeRecord::kSize);

class CDigestDownload {
public:
    static constexpr int kLevels = DigestResumeRecord::kLevels;
    enum Step : int {
        kCheckResumedRow = 402,
        kNextEntry = 404,
        kCountStart = 405,
        kCountEntries = 406,
        kArticlePage = 408,
        kAfterDown = 409,
        kJudgeAgain = 410,
    };

    struct Hooks {
        std::function<void(const std::string& gbkText)> status;
        StallQuestion askStall;
        std::function<void(const std::string& gbkText)> error;  // a message box
        std::function<void()> finished;                         // close the dialog
        std::function<void()> connectionLost;                   // tell the user, before the end
        // A page could not be written (path, errno): tell the user, before the end.
        std::function<void(const std::string& path, int error)> writeFailed;
        // The walk stalled again and again: tell the user, before the walk ends.
        std::function<void()> gaveUp;
    };

    explicit CDigestDownload(IDownloadSession* session);
    ~CDigestDownload();

    bool Start(const std::string& destination);
    // An error text, empty when the walk goes on.
    std::string Resume(const std::string& recordBytes);
    // One look: as soon as a received chunk is parsed, and on the owner's timer. A step that
    // only re-armed (its page is shown already) is followed by the next at once.
    void Tick();
    // Told of every chunk the session parsed.
    void NoteChunk() { m_run.NoteChunk(); }
    void Retry();
    std::string ResumeBytes() const;
    // Closes every page as it stands.
    void CloseAll();
    bool Dispatched() const { return m_dispatched; }

    CAutoRun m_run;
    Hooks m_hooks;
    int m_askDlg = 3;
    int m_busy = 0;
    StillPagerWatch m_stillPager;
    std::string m_destination;
    std::string m_stopReason;  // why the walk stopped descending (the depth limit)

private:
    IDownloadSession* m_view;
    std::array<std::int32_t, kLevels> m_numbers{};
    std::array<std::int32_t, kLevels> m_counts{};
    std::array<std::unique_ptr<CHTMLConvert>, kLevels> m_parents;
    std::string m_folder, m_pagePath, m_indexPath, m_pageName;
    int m_depth = 0;
    int m_currentNumber = 0;
    std::unique_ptr<CHTMLConvert> m_current;
    DigestEntry m_entry;
    std::string m_recordedRow0;
    bool m_waitForCursor = false;
    bool m_dispatched = false;
    // Counts that are not known yet: levels taken over from a resume record.
    std::array<bool, kLevels> m_countUnknown{};
    // For each level, where the row of the page below begins in that level's page (what a page
    // that cannot be written whole takes back); unknown for the page a resume begins anew.
    static constexpr std::uint32_t kRowUnknown = 0xFFFFFFFF;
    std::array<std::uint32_t, kLevels> m_rowStarts{};
    bool m_currentIsArticle = false;
    CMessageDetour m_detour;
    // The session's message count when the item under way was (last) opened, how often it was
    // taken again for a message, and whether the walk is on its way back to open it again.
    std::uint32_t m_capturesAtOpen = 0;
    int m_retakes = 0;
    bool m_retakingItem = false;

    bool TickOnce();
    void OnTimeOut();
    bool Maple() const;
    void SendStartKeys(int nextStep);
    int CursorRow(int lastRow) const;
    std::string EntryText(int row) const;
    bool ParseEntry(const std::string& text, DigestEntry& entry) const;
    bool CursorOnFirstEntry() const;
    // The page begun, or none when it cannot be written (and why, when asked).
    std::unique_ptr<CHTMLConvert> NewPage(const std::string& path, const std::string& title,
                                          int* error = nullptr);
    std::string NumberPath(int lastDelta) const;
    void RunStep(int step);
    void CheckResumedRow();
    void CountEntries();
    void NextEntry();
    void EnterEntry(const std::string& keys, bool isFile);
    void ArticlePage();
    void CheckAfterDown();
    bool RetakeCoveredItem(int interruptedStep);
    bool RetakeIfMessageCame();
    void RetakeItem();
    void OpenItemAgain();
    // Back to the page above with keys; with none the list is up already.
    void LeavePage(const char* keys);
    bool WriteNavBar();
    void FailCurrentPage(bool removePage);
    void StopOnWriteFailure(const std::string& path, int error);
    void OnStall();
    void ApplyStallChoice(int choice);
    void Finish();
};
