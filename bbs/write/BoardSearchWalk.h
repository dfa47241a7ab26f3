// The board search on a Maple site, walked by the program over the article list. The servers
// of that kind search in ways of their own (PttBBS makes a filtered list of the author's or
// the title's articles instead of moving the cursor, DreamBBS keeps the last text in its
// search prompt and uses "/" for a filtered list too), so the search reads the list rows the
// site shows, turns the pages with the page keys every Maple list takes ("N", "P") and moves
// the cursor to the article found with the arrow keys: it lands where a FireBird-line site's
// own search puts it. Nothing found: the cursor goes back where it was. No number is typed
// to jump: a PttBBS list erases its key help for the prompt and leaves the row blank.
#pragma once

#include "session/page/EntryParsers.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class CVexalView;
class QTimer;

// What the walk looks for (GBK): an author as a whole word in any case, else a piece of the
// title in any case.
struct BoardSearchQuery {
    std::string author, title;
    bool forward = true;
};
bool MatchesQuery(const ArticleListEntry& entry, const BoardSearchQuery& query);

// The walk's next move on a page of entries: the article found, a page turn (forwards only
// from a full page: a page the entries do not fill is the last), or stop (the list ends:
// nothing found).
struct WalkMove {
    enum Kind { Found, Turn, Stop } kind;
    int number;  // the article found, or the page's far end for a turn
};
// from: the article the search started on; reached: the far end of the page before the last
// turn (0 before the first turn), so that a turn that showed nothing new ends the walk.
WalkMove NextWalkMove(const std::vector<ArticleListEntry>& page, bool pageFull, int from,
                      int reached, const BoardSearchQuery& query);

class CBoardSearchWalk : public QObject {
    Q_OBJECT

public:
    static constexpr int kAnswerWaitMs = 10000;  // for the site to show the page asked for
    static constexpr int kMaxTurns = 500;        // pages walked before the search gives up
    static constexpr int kTickMs = 30;

    // Starts a walk from the article under the cursor; none while another runs on that view.
    static bool Start(CVexalView& view, const BoardSearchQuery& query);
    static bool Running(const CVexalView& view);

private:
    struct ShownEntry {
        ArticleListEntry entry;
        int row;
    };

    CBoardSearchWalk(CVexalView& view, const BoardSearchQuery& query);
    void Tick();
    // The entries of the page shown, in rows one after the other and numbered one after the
    // other (else none: the page is still being drawn); cursorAt: the one under the cursor,
    // or -1.
    std::vector<ShownEntry> ReadPage(int& cursorAt) const;
    void Send(const std::string& keys);
    // To the article: arrow keys when the page shows it, else a jump by its number.
    void MoveTo(int number, const std::vector<ShownEntry>& page, int cursorRow);
    void Finish();

    QPointer<CVexalView> m_view;
    BoardSearchQuery m_query;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_waiting;  // since the last keys were sent
    int m_from = 0;           // the article the search started on
    int m_reached = 0;
    int m_turns = 0;
    int m_landing = 0;  // the article the last keys move the cursor to
    bool m_done = false;
};
