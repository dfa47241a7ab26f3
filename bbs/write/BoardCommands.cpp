/*
 * Turns a command id into the bytes the BBS page understands and sends them to the session.
 * RunBoardCommand reads the page state and site type from the view, checks them with
 * BoardCommandEnabled, then sends what BoardCommandKeys returns; an empty string means there is
 * nothing to send. The quick paste leaves that path early and uses the view's clipboard paste
 * instead.
 */
#include "bbs/write/BoardCommands.h"

#include "session/page/ViewStatus.h"
#include "session/core/Options.h"
#include "session/core/SiteRecord.h"
#include "session/view/VexalView.h"

namespace {

bool OnBoardArticles(int state, int subState) {
    return state == PageList && subState == SubBoardArticles;
}
bool OnBoardOrList(int state, int subState) {
    return state == PageList && (subState == SubBoardArticles || subState == SubBoardList);
}

std::string MarkAllReadKeys(int state, int subState, int siteType, char enterKey) {
    // From the board list: enter the board under the cursor, mark, and leave it again.
    const bool fromBoardList = state == PageList && subState == SubBoardList;
    if (!fromBoardList && !OnBoardArticles(state, subState)) return {};
    std::string keys;
    // On a KBS site with a carriage return as enterKey, the board list gives "\r  fq": enter, two
    // spaces, the mark key, leave. The article list gives just "f".
    if (fromBoardList) keys = std::string(1, enterKey) + "  ";
    keys += siteType == SiteKBS ? "f" : siteType == SiteYTHT ? "ff" : "c";
    if (fromBoardList) keys += 'q';
    return keys;
}

}  // namespace

bool IsBoardCommand(int id) {
    return id == kCmdEnterDigest || id == kCmdSelectRead || id == kCmdSameTopic ||
           id == kCmdTopTen || id == kCmdMarkAllRead || id == kCmdQuickPaste;
}

bool BoardCommandEnabled(int id, bool live, int state, int subState, int siteType) {
    switch (id) {
    case kCmdEnterDigest:
    case kCmdSelectRead:
    case kCmdSameTopic:
    case kCmdQuickPaste: return live && OnBoardArticles(state, subState);
    case kCmdTopTen:
        // The narrower YTHT rule is kept only here: BoardCommandKeys would return its tab on the
        // article list too.
        return siteType == SiteYTHT ? state == PageList && subState == SubBoardList
                                    : OnBoardOrList(state, subState);
    case kCmdMarkAllRead: return OnBoardOrList(state, subState);
    default: return false;
    }
}

std::string BoardCommandKeys(int id, int state, int subState, int siteType, char enterKey,
                             bool pttList) {
    switch (id) {
    case kCmdEnterDigest: return "x";
    case kCmdSelectRead: return "\x07";
    case kCmdSameTopic:
        // PttBBS lists the articles of the title under the cursor with "S"; its Ctrl-T only
        // tags that thread and draws the list again.
        if (siteType == SiteMaple && pttList) return "S";
        // The literal is split because a hex escape takes every hex digit that follows: "\x072"
        // would be the single character 0x72, not Ctrl-G and then "2".
        return siteType == SiteKBS ? "\x07"
                                     "2\n"
                                   : "\x14";
    case kCmdTopTen:
        if (!OnBoardOrList(state, subState)) return {};
        return siteType == SiteYTHT ? "\t" : "H";
    case kCmdMarkAllRead: return MarkAllReadKeys(state, subState, siteType, enterKey);
    default: return {};
    }
}

bool ShowsPttArticleListKeys(const CVexalView& view) {
    // Rows count from 0, so a screen of 24 rows has its last one at 23.
    const int last = view.Session().m_termHeight - 1;
    return view.Session().m_emu.GetRowText(last).find("(=[]<>)") != std::string::npos;
}

void RunBoardCommand(CVexalView& view, int id) {
    const int state = view.PageState(), subState = view.Session().m_status.SubState();
    const int siteType = view.Session().m_site.m_siteType;
    const bool live = view.IsOnline() && view.Session().m_replayMode == 0;
    if (!BoardCommandEnabled(id, live, state, subState, siteType)) return;
    // This must come before the key lookup, which has no case for the paste and would return an
    // empty string.
    if (id == kCmdQuickPaste) {
        view.PasteFromClipboard(g_options.AnsiCP);
        return;
    }
    // The screen row is read only on Maple sites, as the && stops at the site type elsewhere.
    const std::string keys =
        BoardCommandKeys(id, state, subState, siteType, view.Session().m_enterKey[0],
                         siteType == SiteMaple && ShowsPttArticleListKeys(view));
    if (keys.empty()) return;
    view.Session().m_replyPending = 1;
    view.Session().Send(keys.data(), static_cast<int>(keys.size()));
}
