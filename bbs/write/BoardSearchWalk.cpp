#include "bbs/write/BoardSearchWalk.h"

#include "bbs/write/Posting.h"
#include "session/view/VexalView.h"

#include <QTimer>

#include <strings.h>

#include <algorithm>

bool MatchesQuery(const ArticleListEntry& entry, const BoardSearchQuery& query) {
    // Ids are ASCII; the list download's author criterion compares them the same way.
    if (!query.author.empty()) return strcasecmp(entry.author, query.author.c_str()) == 0;
    return !query.title.empty() && FindGbk(query.title, entry.title, true) != 0;
}

WalkMove NextWalkMove(const std::vector<ArticleListEntry>& page, bool pageFull, int from,
                      int reached, const BoardSearchQuery& query) {
    if (page.empty()) return {WalkMove::Stop, 0};
    int found = 0, low = page.front().number, high = low;
    for (const ArticleListEntry& e : page) {
        low = std::min(low, e.number);
        high = std::max(high, e.number);
        const bool beyond = query.forward ? e.number > from : e.number < from;
        if (!beyond || !MatchesQuery(e, query)) continue;
        if (found == 0 || (query.forward ? e.number < found : e.number > found)) found = e.number;
    }
    if (found != 0) return {WalkMove::Found, found};
    if (query.forward) {
        if (!pageFull || (reached != 0 && high <= reached)) return {WalkMove::Stop, 0};
        return {WalkMove::Turn, high};
    }
    if (low <= 1 || (reached != 0 && low >= reached)) return {WalkMove::Stop, 0};
    return {WalkMove::Turn, low};
}

bool CBoardSearchWalk::Start(CVexalView& view, const BoardSearchQuery& query) {
    if (Running(view)) return false;
    new CBoardSearchWalk(view, query);
    return true;
}

bool CBoardSearchWalk::Running(const CVexalView& view) {
    for (const CBoardSearchWalk* walk :
         view.findChildren<CBoardSearchWalk*>(Qt::FindDirectChildrenOnly))
        if (!walk->m_done) return true;
    return false;
}

CBoardSearchWalk::CBoardSearchWalk(CVexalView& view, const BoardSearchQuery& query)
    : QObject(&view), m_view(&view), m_query(query), m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &CBoardSearchWalk::Tick);
    m_timer->start(kTickMs);
    m_waiting.start();
}

std::vector<CBoardSearchWalk::ShownEntry> CBoardSearchWalk::ReadPage(int& cursorAt) const {
    std::vector<ShownEntry> page;
    cursorAt = -1;
    const int cursorRow = m_view->Session().m_emu.CursorRow();
    for (int row = 1; row + 1 < m_view->Session().m_termHeight; ++row) {
        ShownEntry shown{ArticleListEntry(), row};
        if (!shown.entry.ParseMaple(m_view->Session().m_emu.GetRowText(row))) continue;
        // A page drawn only in part mixes old rows with new ones: wait for the rest.
        if (!page.empty() &&
            (shown.entry.number != page.back().entry.number + 1 || row != page.back().row + 1)) {
            cursorAt = -1;
            return {};
        }
        if (row == cursorRow) cursorAt = int(page.size());
        page.push_back(shown);
    }
    return page;
}

void CBoardSearchWalk::Tick() {
    if (m_done) return;
    if (!m_view || !m_view->IsOnline()) return Finish();
    const bool late = m_waiting.elapsed() > kAnswerWaitMs;
    int cursorAt = -1;
    const std::vector<ShownEntry> page =
        m_view->Session().m_awaitingData ? std::vector<ShownEntry>() : ReadPage(cursorAt);
    // The page asked for is shown once the answer came and the cursor is on an entry; the
    // last moves are done once it is on the article they were for.
    const int cursor = cursorAt >= 0 ? page[std::size_t(cursorAt)].entry.number : 0;
    if (m_landing != 0) {
        if (cursor == m_landing || late) Finish();
        return;
    }
    if (cursor == 0) {
        // No article under the cursor to start from (a pinned row, say): nothing to walk.
        if (late || (m_from == 0 && !m_view->Session().m_awaitingData)) Finish();
        return;
    }
    if (m_from == 0) m_from = cursor;
    std::vector<ArticleListEntry> entries;
    for (const ShownEntry& e : page) entries.push_back(e.entry);
    // The list rows end on the row above the key help: a page whose entries stop earlier is
    // the last one.
    const bool full = page.back().row + 2 >= m_view->Session().m_termHeight;
    const WalkMove move = NextWalkMove(entries, full, m_from, m_reached, m_query);
    if (move.kind == WalkMove::Turn && ++m_turns <= kMaxTurns) {
        m_reached = move.number;
        return Send(m_query.forward ? "N" : "P");
    }
    MoveTo(move.kind == WalkMove::Found ? move.number : m_from, page,
           page[std::size_t(cursorAt)].row);
}

void CBoardSearchWalk::MoveTo(int number, const std::vector<ShownEntry>& page, int cursorRow) {
    for (const ShownEntry& e : page) {
        if (e.entry.number != number) continue;
        if (e.row == cursorRow) return Finish();
        std::string keys;
        for (int r = cursorRow; r != e.row; r += e.row > cursorRow ? 1 : -1)
            keys += e.row > cursorRow ? "\x1b[B" : "\x1b[A";
        m_landing = number;
        return Send(keys);
    }
    // Pages away: the jump shows another page, drawn whole with its key help.
    m_landing = number;
    Send(std::to_string(number) + "\n");
}

void CBoardSearchWalk::Send(const std::string& keys) {
    SendReplyKeys(*m_view, keys);
    m_view->Session().m_awaitingData = 1;
    m_waiting.restart();
}

void CBoardSearchWalk::Finish() {
    m_done = true;
    m_timer->stop();
    deleteLater();
}
