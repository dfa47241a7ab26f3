/*
 * Keeps the text of the page copied last and compares later screens with it. Keep stores the rows
 * and the classic pager's page number together, and MoveAfterKey weighs both against the present
 * page state, using RepeatedAtTop for the rows.
 */
#include "bbs/download/PageOverlap.h"

#include "bbs/download/DownloadSession.h"
#include "session/page/ViewStatus.h"
#include "session/core/PageStates.h"
#include "session/emu/AnsiEmulator.h"

void CCopiedPageRows::Keep(IDownloadSession& session) {
    m_rows.clear();
    const CAnsiEmulator& emu = session.Emulator();
    // The two bottom rows are left out: a height of 24 keeps rows 0 to 21.
    for (int row = 0; row <= session.TermHeight() - 3; ++row) m_rows.push_back(emu.GetRowText(row));
    m_classicPage = session.Status().ClassicPagerPage();
}

void CCopiedPageRows::Clear() {
    m_rows.clear();
    m_classicPage = 0;
}

int CCopiedPageRows::RepeatedAtTop(const CAnsiEmulator& emu) const {
    const int kept = int(m_rows.size());
    // The longest tail is tried first. With 22 rows kept and kept rows 15 to 21 now at screen rows
    // 0 to 6, from stops at 15 and the answer is 7.
    for (int from = 0; from < kept; ++from) {
        bool same = true;
        for (int j = from; j < kept && same; ++j)
            same = emu.GetRowText(j - from) == m_rows[std::size_t(j)];
        if (same) return kept - from;
    }
    return 0;
}

CCopiedPageRows::PagerMove CCopiedPageRows::MoveAfterKey(IDownloadSession& session) const {
    // Page 0 means that no classic page is held.
    if (m_classicPage == 0 || session.AwaitingData() || session.ReplyPending())
        return PagerMove::None;
    const int state = session.EffectiveState();
    if (state == PageList || state == PageMenu) return PagerMove::LeftArticle;
    if (state != PageArticle) return PagerMove::None;
    const int page = session.Status().ClassicPagerPage();
    const int repeated = RepeatedAtTop(session.Emulator());
    // An overlap of all kept rows means the screen has not moved, so it does not count as the end.
    if (page == m_classicPage && repeated > 0 && repeated < int(m_rows.size()))
        return PagerMove::ScrolledToEnd;
    return page == 1 && repeated == 0 ? PagerMove::LeftArticle : PagerMove::None;
}
