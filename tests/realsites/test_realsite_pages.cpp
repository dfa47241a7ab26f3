// Every page of the real servers reads its state: the recogniser on the screens the servers'
// own software draws, reached through the keys a user types. Each site has one walk through
// its pages, written as a table of steps (keys, the text that says the page is up, the pair it
// must read); a step whose page never comes ends the walk.
#include "tests/realsites/RealSite.h"

#include "session/page/ViewStatus.h"

#include <vector>

namespace {

using realsite::Session;

// No pair to check: the step only moves on.
constexpr int kMove = -1;

struct Step {
    const char* keys;  // "\n" is the site's Enter
    const char* wait;  // UTF-8, as the server writes it; empty: nothing to wait for
    const char* page;
    int state;
    int sub;
};

const std::vector<Step>& PttWalk() {
    static const std::vector<Step> walk = {
        {"", "主功能表", "main menu", PageMenu, SubNone},
        // The class root has no key help: a list, of no kind the rules know.
        {"c\n", "分類看板", "class list", PageList, SubOtherList},
        {"\n", "看板列表", "board list of a class", PageList, SubBoardList},
        {"s", "看板名稱", "board name prompt", kMove, 0},
        {"VxWalk\n", "VxWalk", "board list on the board", kMove, 0},
        {"\n", "看板《VxWalk》", "article list", PageList, SubBoardArticles},
        {"5\n\n", "A05-L001", "first page of a long article", PageArticle, SubNone},
        {" ", "P.2", "middle page", PageArticle, SubNone},
        {" ", "P.3", "third page", PageArticle, SubNone},
        {" ", "A05-END", "last page", PageArticle, SubNone},
        // The classic pager has no end page: its last page takes the next key.
        {"q", "文章選讀", "article list again", PageList, SubBoardArticles},
        {"3\n\n", "A03-L001", "colour article", PageArticle, SubNone},
        {"q", "文章選讀", "article list after the colour article", kMove, 0},
        {"z", "精華文章", "digest list", PageList, SubDigest},
        {"2\n\n", "Item 2.1", "digest folder", PageList, SubDigest},
        {"2\n\n", "Item 2.2.1", "digest folder two down", PageList, SubDigest},
        {"1\n\n", "D221-L01", "digest article", PageArticle, SubNone},
        {"q", "Folder 2.2.2", "digest folder again", PageList, SubDigest},
        {"qqq", "文章選讀", "article list from the digest", PageList, SubBoardArticles},
        {"\x10", "種類", "post category question", kMove, 0},
        {"1\n", "標題：", "title prompt", PageTitleInput, SubNone},
        {"Vx pages\n", "編輯文章", "editor", PageEditor, SubNone},
        {"\x18", "檔案處理", "leave the editor", kMove, 0},
        {"a\n", "任意鍵", "nothing posted", kMove, 0},
        {" ", "文章選讀", "article list after the editor", PageList, SubBoardArticles},
    };
    return walk;
}

const std::vector<Step>& KbsWalk() {
    static const std::vector<Step> walk = {
        {"", "主选单", "main menu", PageMenu, SubNone},
        {"b\n", "讨论区列表", "board list", PageList, SubBoardList},
        {"e", "进入所有版列表", "main menu again", kMove, 0},
        // KBS draws its class list as a menu.
        {"e\n", "分类讨论区选单", "class list", PageMenu, SubNone},
        {"\n", "讨论区列表", "boards of a class", PageList, SubBoardList},
        {"e", "分类讨论区选单", "class list again", kMove, 0},
        {"e\n", "进入所有版列表", "main menu from the class list", kMove, 0},
        {"s\n", "讨论区名称", "board name prompt", kMove, 0},
        {"VxWalk\n", "讨论区 [VxWalk]", "article list", PageList, SubBoardArticles},
        {"5\n\n", "A05-L001", "first page of a long article", PageArticle, SubNone},
        {" ", "A05-L030", "middle page", PageArticle, SubNone},
        {" ", "A05-L050", "third page", PageArticle, SubNone},
        // The pager goes from 90 % straight to its end line, under the last page.
        {" ", "A05-END", "last page with the end line", PageArticleEnd, SubEndPager},
        {"q", "讨论区 [VxWalk]", "article list again", PageList, SubBoardArticles},
        {"3\n\n", "A03-L001", "colour article", PageArticleEnd, SubEndPager},
        {"q", "讨论区 [VxWalk]", "article list after the colour article", kMove, 0},
        {"x", "寄回自己的信箱", "digest list", PageList, SubDigest},
        {"2\n\n", "Item 2.1", "digest folder", PageList, SubDigest},
        {"2\n\n", "Item 2.2.1", "digest folder two down", PageList, SubDigest},
        {"1\n\n", "D221-L01", "digest article", PageArticle, SubNone},
        {"q", "阅读精华区资料", "end of a digest article", PageArticleEnd, SubEndDigest},
        {"q", "Folder 2.2.2", "digest folder again", PageList, SubDigest},
        {"qqq", "讨论区 [VxWalk]", "article list from the digest", PageList, SubBoardArticles},
        {"\x10", "发表文章于", "title prompt", PageTitleInput, SubNone},
        {"Vx pages\n", "Enter继续", "template question", PagePrompt, SubNone},
        {"\n", "Ctrl-Q", "editor", PageEditor, SubNone},
        {"\x17", "(A)取消", "leave the editor", kMove, 0},
        {"a\n", "讨论区 [VxWalk]", "article list, nothing posted", PageList, SubBoardArticles},
    };
    return walk;
}

const std::vector<Step>& DreamWalk() {
    static const std::vector<Step> walk = {
        {"", "(G)oodbye", "main menu", PageMenu, SubNone},
        {"c\n", "站務類", "class list", PageList, SubBoardList},
        {"2\n\n", "VxWalk", "boards of a class", PageList, SubBoardList},
        {"\x1b[D", "站務類", "class list again", kMove, 0},
        {"\x1b[D", "(G)oodbye", "main menu again", kMove, 0},
        {"b\n", "看板列表", "board list", PageList, SubBoardList},
        {"s", "看板名稱", "board name prompt", kMove, 0},
        {"VxWalk\n", "看板《VxWalk》", "article list", PageList, SubBoardArticles},
        {"5\n\n", "A05-L001", "first page of a long article", PageArticle, SubNone},
        {" ", "P.2", "middle page", PageArticle, SubNone},
        {" ", "P.3", "last page", PageArticle, SubNone},
        {" ", "Origin", "end of article", PageArticleEnd, SubEndPager},
        {"q", "文章選讀", "article list again", PageList, SubBoardArticles},
        {"3\n\n", "A03-L001", "colour article", PageArticleEnd, SubEndPager},
        {"q", "文章選讀", "article list after the colour article", kMove, 0},
        {"\t", "精華文章", "digest list", PageList, SubDigest},
        {"2\n\n", "Item 2.1", "digest folder", PageList, SubDigest},
        {"2\n\n", "Item 2.2.1", "digest folder two down", PageList, SubDigest},
        {"1\n\n", "D221-L01", "digest article", PageArticle, SubNone},
        {" ", "D221-END", "last page of a digest article", PageArticle, SubNone},
        {" ", "Origin", "end of a digest article", PageArticleEnd, SubEndDigest},
        {"q", "Folder 2.2.2", "digest folder again", PageList, SubDigest},
        {"\x1b[D", "Item 2.1", "digest folder up", kMove, 0},
        {"\x1b[D", "Item 4", "digest list again", kMove, 0},
        {"\x1b[D", "文章選讀", "article list from the digest", PageList, SubBoardArticles},
        {"\x10", "標題：", "title prompt", PageTitleInput, SubNone},
        {"Vx pages\n", "簽名檔", "signature question", PagePrompt, SubNone},
        {"\n", "編輯文章", "editor", PageEditor, SubNone},
        {"\x18", "存檔選項", "leave the editor", kMove, 0},
        {"a\n", "任意鍵繼續", "abandoned: a box asks for a key", kMove, 0},
        {" ", "文章選讀", "article list, nothing posted", PageList, SubBoardArticles},
    };
    return walk;
}

// The articles of the pager board whose last page scrolls by two rows, after the first page and
// after the second: PttBBS's classic pager stays on its page number, DreamBBS's and KBS's
// draw their end line under it. On the Big5 sites the first of them keeps the header's last
// row at the top, drawn as a bar.
std::vector<Step> ShortLastPageWalk(const std::string& site) {
    if (site == "ptt")
        return {{"1\n\n", "S01-L001", "first page", PageArticle, SubNone},
                {" ", "發信站", "last page, two rows on", PageArticle, SubNone},
                {"q", "文章選讀", "article list again", PageList, SubBoardArticles},
                {"3\n\n", "S03-L001", "first page of three", PageArticle, SubNone},
                {" ", "P.2", "second page", PageArticle, SubNone},
                {" ", "發信站", "last page, two rows on", PageArticle, SubNone}};
    if (site == "dream")
        return {{"1\n\n", "S01-L001", "first page", PageArticle, SubNone},
                {" ", "Origin", "end, two rows on", PageArticleEnd, SubEndPager},
                {"q", "文章選讀", "article list again", PageList, SubBoardArticles},
                {"3\n\n", "S03-L001", "first page of three", PageArticle, SubNone},
                {" ", "P.2", "second page", PageArticle, SubNone},
                {" ", "Origin", "end, two rows on", PageArticleEnd, SubEndPager}};
    return {{"2\n\n", "S02-L001", "first page", PageArticle, SubNone},
            {" ", "S02-END", "end, two rows on", PageArticleEnd, SubEndPager},
            {"q", "讨论区 [VxPager]", "article list again", PageList, SubBoardArticles},
            {"4\n\n", "S04-L001", "first page of three", PageArticle, SubNone},
            {" ", "S04-L040", "second page", PageArticle, SubNone},
            {" ", "S04-END", "end, two rows on", PageArticleEnd, SubEndPager}};
}

const std::vector<Step>& WalkOf(const std::string& site) {
    static const std::vector<Step> none;
    if (site == "ptt") return PttWalk();
    if (site == "kbs") return KbsWalk();
    if (site == "dream") return DreamWalk();
    return none;
}

std::string WithEnter(const Session& s, std::string keys) {
    for (std::size_t i = 0; (i = keys.find('\n', i)) != std::string::npos; i += s.Enter().size())
        keys.replace(i, 1, s.Enter());
    return keys;
}

// The page the session shows reads state/sub-state within a moment.
bool Reads(Session& s, int state, int subState) {
    return WaitFor(
        [&] {
            return s.view->PageState() == state &&
                   s.view->Session().m_status.m_subState == subState;
        },
        8000);
}

// Walks the pages from the main menu, each step checked as it comes.
void Walk(Session& s, const std::vector<Step>& walk) {
    for (const Step& step : walk) {
        s.Keys(WithEnter(s, step.keys));
        if (*step.wait) {
            ASSERT_TRUE(s.WaitScreen(step.wait)) << step.page << "\n" << s.Dump();
        }
        if (step.state == kMove) continue;
        EXPECT_TRUE(Reads(s, step.state, step.sub))
            << step.page << ": wanted " << step.state << "/" << step.sub << "\n"
            << s.Dump();
    }
}

class Pages : public ::testing::TestWithParam<std::string> {};

TEST_P(Pages, EveryPageReadsItsState) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route)) << s.Dump();
    Walk(s, WalkOf(site));
}

// The digest of a board the user does not manage offers other keys than the manager's.
TEST_P(Pages, DigestReadByAReader) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, 1)) << s.Dump();
    ASSERT_TRUE(s.ToBoard(realsite::Board())) << s.Dump();
    const std::vector<Step> walk = {
        site == "kbs"   ? Step{"x", "寄回自己的信箱", "digest list", PageList, SubDigest}
        : site == "ptt" ? Step{"z", "精華文章", "digest list", PageList, SubDigest}
                        : Step{"\t", "精華文章", "digest list", PageList, SubDigest},
        {"2\n\n", "Item 2.1", "digest folder", PageList, SubDigest}};
    Walk(s, walk);
}

TEST_P(Pages, ALastPageTwoRowsOnReadsAsTheArticle) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route)) << s.Dump();
    ASSERT_TRUE(s.ToBoard(realsite::PagerBoard())) << s.Dump();
    Walk(s, ShortLastPageWalk(site));
}

// KBS is of the FireBird line: a site entry set to the FireBird kind reads its pages alike.
TEST_P(Pages, KbsPagesReadAsFireBird) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    if (site != "kbs") GTEST_SKIP() << "only the KBS server is of the FireBird line";
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, 0, SiteFireBird)) << s.Dump();
    Walk(s, KbsWalk());
}

// A user who fills in only the account keeps the built-in log-in table of the kind: on KBS a
// fresh log-in passes its "press any key" pages, however many, and ends at the menu, which no
// key of the log-in disturbs.
TEST_P(Pages, TheBuiltInLogInTableReachesTheMenu) {
    const std::string route = GetParam();
    if (realsite::SiteOf(route) != "kbs")
        GTEST_SKIP() << "the built-in table asks the FireBird line's questions";
    REALSITE_OR_SKIP(route);
    for (int start = 1; start <= 2; ++start) {
        SiteRecord entry = realsite::SiteFor(route, realsite::Account(2));
        entry.m_autoLogin.LoadDefaults(entry.m_siteType);
        entry.m_autoLogin.m_owner = &entry;
        Session s;
        ASSERT_TRUE(s.OpenEntry(route, entry)) << "start " << start << "\n" << s.Dump();
        EXPECT_TRUE(Reads(s, PageMenu, SubNone)) << s.Dump();
        EXPECT_EQ(s.view->Session().m_site.m_autoLogin.m_count, 0) << "the log-in did not end";
        Pump(300);
        EXPECT_TRUE(s.ScreenHas("主选单") && s.view->PageState() == PageMenu) << s.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, Pages, realsite::Routes(),
                         [](const auto& info) { return info.param; });

}  // namespace
