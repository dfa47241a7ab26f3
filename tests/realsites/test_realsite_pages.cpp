// Every page of the real servers reads its state: the recogniser on the screens the servers'
// own software draws, reached through the keys a user types.
#include "tests/realsites/RealSite.h"

#include "bbs/page/ViewStatus.h"

namespace {

using realsite::Session;

class Pages : public ::testing::TestWithParam<std::string> {};

// The page the session shows reads state/sub-state within a moment.
void ExpectPage(Session& s, const char* what, int state, int subState) {
    const bool read = WaitFor(
        [&] {
            return s.view->PageState() == state &&
                   (subState == 0 || s.view->m_status.m_subState == subState);
        },
        8000);
    EXPECT_TRUE(read) << what << ": wanted " << state << "/" << subState << "\n" << s.Dump();
}

TEST_P(Pages, MenuAndBoardArticleList) {
    REALSITE_OR_SKIP(GetParam());
    Session s;
    ASSERT_TRUE(s.Open(GetParam())) << s.Dump();
    ExpectPage(s, "main menu", PageMenu, 0);
    ASSERT_TRUE(s.ToBoard(realsite::Board())) << s.Dump();
    ExpectPage(s, "article list", PageList, SubBoardArticles);
}

INSTANTIATE_TEST_SUITE_P(Sites, Pages, ::testing::Values("kbs", "ptt", "dream"),
                         [](const auto& info) { return info.param; });

}  // namespace
