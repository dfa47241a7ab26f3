// The article page a walk copied last, kept to tell what the next screen is. A pager scrolls
// its last page back so that it ends on the article's last line, and the leading rows of that
// screen repeat the page before (under the same page number on the classic pager). The classic
// pager of PttBBS-like sites also goes on by itself: the page key on an article's last page
// opens the next article, or goes back to the list after the last one, so the row above the
// pager line of the page copied last is held until the walk knows whether it was the last.
#pragma once

#include <string>
#include <vector>

class CAnsiEmulator;
class IDownloadSession;

class CCopiedPageRows {
public:
    // Rows 0..h-3 of the session's screen, as text, and the classic pager's page number.
    void Keep(IDownloadSession& session);
    void Clear();
    // How many leading rows of the screen repeat the last rows kept, each in its order: 0 when
    // none do or nothing is kept, all of them when the screen did not move.
    int RepeatedAtTop(const CAnsiEmulator& emu) const;
    // What the classic pager did with a page key, once its answer is whole.
    enum class PagerMove {
        None,           // nothing to tell yet, or another pager, which stays in its article
        ScrolledToEnd,  // the page kept its number and scrolled back to end on the article's
                        // last line, its top rows repeating the kept ones: the article's end,
                        // taken at once (the pager draws its line last), before anything (a
                        // message) can come over it
        LeftArticle,    // it showed the list (or any page that is no article), or the first
                        // page of another article, whose rows do not go on from the kept ones
    };
    PagerMove MoveAfterKey(IDownloadSession& session) const;

private:
    std::vector<std::string> m_rows;
    int m_classicPage = 0;
};
