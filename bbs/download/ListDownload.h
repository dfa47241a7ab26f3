// The step logic of the article-list download: scans a board's list screen by screen, opens
// every article that passes the criteria by typing its number, pages through it into
// "<number>.htm" and returns to the list, driven through the send-and-wait engine. One index
// page lists every article taken. A cancelled run can be recorded (".dlv") and resumed.
#pragma once

#include "bbs/download/AutoRun.h"
#include "bbs/download/HtmlConvert.h"
#include "bbs/download/MessageDetour.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ArticleListEntry;
class IDownloadSession;

// The criteria in force; stored as the first 244 bytes of a resume record (little-endian).
struct ListCriteria {
    static constexpr std::size_t kSize = 244;
    static constexpr std::size_t kOffStart = 0, kOffEnd = 4, kOffMark = 8, kOffAuthor = 9,
                                 kOffKeyword1 = 31, kOffKeyword2 = 131, kOffZero = 231,
                                 kOffAndOr = 232, kOffStartMonth = 236, kOffStartDay = 237,
                                 kOffEndMonth = 238, kOffEndDay = 239, kOffFirst = 240;
    static constexpr std::size_t kAuthorSize = 22, kKeywordSize = 100;

    std::int32_t startNumber = 0;  // the lowest number still to take (0 = from the first)
    std::int32_t endNumber = 0;    // 0 = no end
    char mark = ' ';               // a space = any mark
    char author[kAuthorSize] = {};
    char keyword1[kKeywordSize] = {};
    char keyword2[kKeywordSize] = {};
    std::int32_t andOr = -1;  // 0 both keywords, else either
    std::uint8_t startMonth = 0, startDay = 0, endMonth = 11, endDay = 30;  // indexes from 0
    std::int32_t firstNumber = 1;  // the start number when the run began, for the progress

    void ToBytes(std::uint8_t* out) const;
    // Texts are terminated within their fields and indexes clamped into their ranges, so a
    // damaged record can never reach past a field or select a month that does not exist.
    void FromBytes(const std::uint8_t* in);
    bool Passes(const ArticleListEntry& entry) const;
};
static_assert(ListCriteria::kOffAuthor + ListCriteria::kAuthorSize == ListCriteria::kOffKeyword1);
static_assert(ListCriteria::kOffKeyword2 + ListCriteria::kKeywordSize == ListCriteria::kOffZero);
static_assert(ListCriteria::kOffFirst + 4 == ListCriteria::kSize);

// The ".dlv" file: the criteria, the index page's end offset and the index path; then the
// article page written last, which still waits for its navigation (its path, where its text
// ends, where its row in the index begins) and the name of the page before it. Records of the
// first 548 bytes alone (written before that part existed) are read as well.
struct ListResumeRecord {
    static constexpr std::size_t kBaseSize = 548, kSize = 956;
    static constexpr std::size_t kOffEndOffset = 244, kOffIndexPath = 248, kPathSize = 300;
    static constexpr std::size_t kOffPreviousPath = 548, kOffPreviousEnd = 848,
                                 kOffPreviousRow = 852, kOffPreviousName = 856, kNameSize = 100;

    ListCriteria criteria;
    std::uint32_t indexEndOffset = 0;
    std::string indexPath;
    std::string previousPath;  // empty: no page waits for its navigation
    std::uint32_t previousEnd = 0, previousRow = 0;
    std::string previousName;

    std::string ToBytes() const;
    // False (and an explanation) for a record of another size or without an index path.
    bool FromBytes(const std::string& bytes, std::string& error);
};
static_assert(ListResumeRecord::kOffIndexPath + ListResumeRecord::kPathSize ==
              ListResumeRecord::kBaseSize);
static_assert(ListResumeRecord::kOffPreviousName + ListResumeRecord::kNameSize ==
              ListResumeRecord::kSize);

class CListDownload {
public:
    static constexpr int kStepNone = 500, kStepFindNext = 501, kStepArticlePage = 502;

    struct Hooks {
        std::function<void(int percent)> articleProgress;
        std::function<void(int percent)> totalProgress;
        std::function<void(int number)> currentNumber;
        StallQuestion askStall;                // the stall dialog: 0..3, or -1
        std::function<void()> finished;        // the run has ended: close the dialog
        std::function<void()> connectionLost;  // tell the user, before the run ends
        // A page could not be written (path, errno): tell the user, before the run ends.
        std::function<void(const std::string& path, int error)> writeFailed;
        // The walk stalled again and again: tell the user, before the run ends.
        std::function<void()> gaveUp;
    };

    explicit CListDownload(IDownloadSession* session);

    // Creates the index page at the destination and starts; false when it cannot be created or
    // the destination has no folder.
    bool Start(const std::string& destination);
    // Continues a recorded run; an error text when it cannot.
    std::string Resume(const std::string& recordBytes);
    // One look: as soon as a received chunk is parsed, and on the owner's timer. A step that
    // only re-armed (its page is shown already) is followed by the next at once.
    void Tick();
    // Told of every chunk the session parsed.
    void NoteChunk() { m_run.NoteChunk(); }
    // The record of the run as it stands (for the ".dlv" file).
    std::string ResumeBytes() const;
    void FinishList();
    bool Dispatched() const { return m_dispatched; }

    CAutoRun m_run;
    ListCriteria m_criteria;
    Hooks m_hooks;
    int m_askDlg = 3;  // the option AskDlg
    int m_busy = 0;
    int m_coveredStalls = 0;  // stalls on a page a message covers, since the list was read
    int m_pagedFrom = 0;      // the last entry of the page a page key left, until one is taken
    StillPagerWatch m_stillPager;
    std::string m_destination;

private:
    IDownloadSession* m_view;
    std::unique_ptr<CHTMLConvert> m_index, m_current, m_previous;
    // Where the rows of the current and the previous article begin in the index, the number of
    // the current one, and where the previous page ended before its navigation was added: what
    // a page that cannot be written whole takes back.
    std::uint32_t m_currentRow = 0, m_previousRow = 0, m_previousNavStart = 0;
    std::int32_t m_currentNumber = 0;
    std::string m_previousName;
    std::string m_folder;
    bool m_dispatched = false;
    bool m_toldWriteFailure = false;
    bool m_startJump = false;         // the keys that go to the start number are not answered yet
    bool m_leavingForRetake = false;  // an article opened under a message is being left
    CMessageDetour m_detour;
    // The session's message count when the article under way was (last) taken, whether its
    // pager has shown, and how often it was taken again for a message.
    std::uint32_t m_capturesAtTake = 0;
    bool m_articleShown = false;
    int m_retakes = 0;

    bool TickOnce();
    void OnTimeOut();
    void GiveUp();
    void DropUnfinished();
    bool CreateIndex();
    void SendStartKeys();
    void FindNextArticle();
    void TakeArticle(const ArticleListEntry& entry);
    void OpenArticle(int number);
    void ArticlePage();
    void LeaveArticle(bool pagerLeft);
    bool LeavesCoveredArticle();
    void RetakeArticleOpenedUnderMessage();
    bool RetakeCoveredArticle(int interruptedStep);
    bool MessageCameDuringArticle() const;
    void LeaveForRetake();
    const char* RetakeLeaveKey() const;
    bool StartPromptLeftUp() const;
    void ClosePastTheEndPrompt();
    void ReopenPrevious(const ListResumeRecord& record);
    bool WriteNavBar(bool withNext);
    void EndList();
    void StopOnWriteFailure(const CHTMLConvert& failed);
    void TellWriteFailure(const CHTMLConvert& failed);
    void OnStall();
    void ApplyStallChoice(int choice);
    std::string NameOf(const CHTMLConvert* page) const;
};

// The folder of a path: up to and including its last "/" (or "\" or ":"); empty when it has
// none or only as its first character.
std::string DownloadFolderOf(const std::string& path);
