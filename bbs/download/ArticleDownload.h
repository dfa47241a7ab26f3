// The step logic of the article download: opens the article under the list cursor, pages
// through it with the BBS's own pager keys (or line by line), copies the new rows of every page
// as plain and colour text and, optionally, as HTML into "temp/temp.htm". The dialog drives it
// from its timer and shows what it gathers; nothing here needs a window.
#pragma once

#include "bbs/download/AutoRun.h"
#include "bbs/download/HtmlConvert.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class IDownloadSession;

// A title as a file name: "无标题" when empty, and < > | : * ? / \ " each replaced by "-".
std::string ArticleFileName(std::string_view title);

class CArticleDownload {
public:
    static constexpr std::int32_t kStallMs = 8000;
    // One article's colour text is at most this long: a pager that never ends (a host that
    // makes up pages) is left with a word, the part copied kept. Tests lower it.
    static inline std::size_t s_maxTextBytes = std::size_t(4) << 20;

    struct Hooks {
        std::function<void(int percent)> progress;
        std::function<void()> textChanged;
        // The page stopped on a screen that is no article: true stops the download.
        std::function<bool()> askStop;
        std::function<void()> finished;        // Save, previous, next and line copy come alive
        std::function<void()> connectionLost;  // tell the user, before the download ends
        std::function<void()> tooLong;         // the article passed s_maxTextBytes
    };

    CArticleDownload(IDownloadSession* session, std::string programDir);

    // (Re)starts: a fresh temporary page, empty texts; on a list page the article under the
    // cursor is opened with "r".
    void Start();
    // One look (as soon as a received chunk is parsed, and on the timer); false once the
    // download has ended (the timer may stop).
    bool Tick();
    // Told of every chunk the session parsed: a page that turned in one pass of the answer
    // stays turned though a later piece of it (a cursor move) leaves the bottom row as it was.
    void NoteChunk();
    void CopyPage();
    void CopyLine();
    void Finish();
    // Previous ("k") or next ("j") article, then a fresh start; ignored while an answer is
    // awaited or an article is still shown.
    bool StartNeighbour(bool next);
    // Writes the result: "vxt" the colour text, "htm"/"html" a copy of the temporary page,
    // anything else the plain text. Returns an error text, empty on success.
    std::string Save(const std::string& path, std::string& savedExt) const;

    Hooks m_hooks;
    bool m_lineByLine = false;
    bool m_withHtml = false;  // DownloadWithHTML
    std::string m_title;
    std::string m_plainText;
    std::string m_ansiText;
    bool m_done = false;
    std::unique_ptr<CHTMLConvert> m_html;

    // The received-byte totals seen at the last copy, program-wide, one per mode.
    static std::int64_t s_pageModeBytes;
    static std::int64_t s_lineModeBytes;

private:
    IDownloadSession* m_view;
    std::string m_programDir;
    bool m_firstCopy = true;
    bool m_firstPage = true;
    bool m_asking = false;
    std::int32_t m_lastTicks = 0;
    bool m_pageKeySent = false;  // a page key went out since the last copy
    bool m_rewinding = false;    // the Home key went out for the article's first page
    bool m_reopening = false;    // the article was left at its end, to be opened again
    bool m_turned = false;       // the article page turned since the last key
    StillPagerWatch m_stillPager;
    CCopiedPageRows m_pageRows;  // the middle page copied last
    std::string m_heldRow;       // its row above the pager line

    std::string CopyRows(int first, int last) const;
    void SendKey(std::string_view keys);
    bool StalledSinceLastCopy(std::int64_t& remembered) const;
    void AddCopied(const std::string& rows);
    void AskWhetherToStop();
    void GoToArticleStart();
    bool PagerStoodStill(int state) const;
    bool PageTurned() const;
    void TakeLastPage();
    void TakeHeldRow(int state);
};
