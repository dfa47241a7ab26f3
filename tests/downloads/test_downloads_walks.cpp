// The list and digest walks on a KBS site through the real dialogs on a real session view,
// when the walk is disturbed: an instant message over a page, a cancel and resume, a start
// number past the last article; and the keyword choice saying what it does.
#include "tests/downloads/DownloadsLive.h"

#include "bbs/message/MessageLog.h"

namespace {

// Every article page from first to last is whole and linked: each line the host served once,
// the index link, the previous and next pages; the index lists each once, and nothing else is
// written.
void ExpectLinkedPages(const std::string& dir, int first, int last) {
    const QJsonObject articles = Expectation("articles");
    QStringList want{"index.htm"};
    for (int n = first; n <= last; ++n) want << QString("%1.htm").arg(n);
    QStringList pages = QDir(QString::fromStdString(dir)).entryList({"*.htm"}, QDir::Files);
    want.sort();
    pages.sort();
    EXPECT_EQ(pages.join(" ").toStdString(), want.join(" ").toStdString());
    const std::string index = ReadWholeFile(dir + "index.htm");
    const std::string message = Utf8ToGbk("测试讯息");
    for (int n = first; n <= last; ++n) {
        const std::string link = "<a href=\"" + std::to_string(n) + ".htm\">";
        const std::size_t row = index.find(link);
        EXPECT_NE(row, std::string::npos) << n;
        EXPECT_EQ(index.find(link, row + 1), std::string::npos) << n << " listed twice";
        const std::string page = ReadWholeFile(dir + std::to_string(n) + ".htm");
        for (const std::string& line : ExpectedLines(articles, n)) {
            if (line.empty()) continue;
            const std::string probe = LineProbe(line);
            const std::size_t at = page.find(probe);
            EXPECT_NE(at, std::string::npos) << n << ".htm lacks " << line;
            if (at != std::string::npos) {
                EXPECT_EQ(page.find(probe, at + 1), std::string::npos)
                    << n << ".htm holds twice " << line;
            }
        }
        EXPECT_EQ(page.find(message), std::string::npos) << n << ".htm holds the message";
        EXPECT_NE(page.find("<a href=\"index.htm\">"), std::string::npos)
            << n << ".htm has no navigation";
        const std::string previous = "<a href=\"" + std::to_string(n - 1) + ".htm\">|";
        const std::string next = "<a href=\"" + std::to_string(n + 1) + ".htm\">|";
        EXPECT_EQ(page.find(previous) != std::string::npos, n > first) << n << ".htm previous link";
        EXPECT_EQ(page.find(next) != std::string::npos, n < last) << n << ".htm next link";
    }
}

class Walks : public Downloads {
protected:
    void TearDown() override {
        SetAutoReply(std::nullopt);
        g_options.IsAutoReply = true;
        Downloads::TearDown();
    }
};

// A message over a page in the middle of an article and over an article's end line: answered
// by the automatic reply in force during a download, or, with automatic replies not allowed,
// dismissed by the walk itself.
TEST_F(Walks, AMessageDuringAListWalkIsAnsweredAndThePageItCoveredIsReadOnce) {
    for (const bool autoReply : {true, false}) {
        SCOPED_TRACE(autoReply ? "automatic reply" : "no automatic reply");
        const std::string dir = m_dir + (autoReply ? "on/" : "off/");
        QDir().mkpath(QString::fromStdString(dir));
        Session s;
        // Host pages 10 and 16: the third page of article 2, the end line of article 3.
        if (!s.Open({"--walk", "list", "--message-form", "block", "--walk-message-at", "10,16"}))
            GTEST_SKIP() << "the test BBS host cannot start";
        SetAutoReply(Utf8ToGbk("我在下载文章，请稍候再找我 :-)"));
        g_options.IsAutoReply = autoReply;
        CDLListDlg dlg(s.view.get());
        StartListWalk(dlg, dir + "index.htm", 4);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000))
            << dlg.m_currentNumber->text().toStdString() << " state " << s.view->PageState() << "\n"
            << s.host.Log();
        ExpectLinkedPages(dir, 1, 4);
        if (::testing::Test::HasFailure()) std::cerr << s.host.Log();
        int replies = 0;
        for (const auto& e : s.host.Events()) replies += e.name == "reply";
        EXPECT_EQ(replies, autoReply ? 2 : 0);
    }
}

TEST_F(Walks, AMessageDuringADigestWalkIsDismissedAndTheWalkGoesOn) {
    Session s;
    // Host page 16: the end line of the first article of the tree.
    if (!s.Open({"--walk", "digest", "--message-form", "block", "--walk-message-at", "16"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    SetAutoReply(Utf8ToGbk("我在下载文章，请稍候再找我 :-)"));
    g_options.IsAutoReply = false;
    CDLDigestDlg dlg(s.view.get());
    StartDigestWalk(dlg, m_dir + "index.htm");
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
        << dlg.m_status->text().toStdString() << " state " << s.view->PageState();
    ExpectDigestSet(m_dir);
    // The article the message covered: its second page once.
    const std::string page = ReadWholeFile(m_dir + "1-1.htm");
    const std::string probe = Utf8ToGbk("第&nbsp;020&nbsp;行");
    const std::size_t at = page.find(probe);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(page.find(probe, at + 1), std::string::npos);
}

// A message that no key takes away holds the walk no longer than any wait may last: the stall
// question comes, as for a page that never comes.
TEST_F(Walks, AMessageThatNeverGoesEndsInTheStallQuestion) {
    Session s;
    if (!s.Open({"--walk", "list", "--message-form", "block", "--walk-message-at", "3",
                 "--walk-message-stays"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    SetAutoReply(Utf8ToGbk("我在下载文章，请稍候再找我 :-)"));
    g_options.IsAutoReply = false;
    g_options.AskDlg = -1;
    int asked = 0;
    CAskDlg::s_answerHook = [&] {
        ++asked;
        return int(StallKeepWaiting);
    };
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 4);
    EXPECT_TRUE(WaitFor([&] { return asked > 0; }, 30000))
        << "state " << s.view->PageState() << "\n"
        << s.host.Log();
    dlg.reject();
}

// Cancelled in the middle of an article, and between two articles (the host holds the list
// back after the first article), recorded and resumed: every page whole and linked.
TEST_F(Walks, ACancelledAndResumedListWalkLeavesEveryPageWholeAndLinked) {
    struct Case {
        const char* name;
        QStringList extra;
        std::function<bool(CDLListDlg&)> cancelPoint;
        bool hold;  // the walk is held there (a stalling host holds it by itself)
    };
    const Case cases[] = {
        {"in an article",
         {},
         [](CDLListDlg& d) {
             return d.m_currentNumber->text() == "5" && d.m_articleProgress->value() > 0 &&
                    d.m_download.m_run.m_nextStep == CListDownload::kStepArticlePage;
         },
         true},
        {"between articles",
         {"--walk-stall-ms", "4000"},
         [](CDLListDlg& d) {
             return d.m_currentNumber->text() == "1" &&
                    d.m_download.m_run.m_nextStep == CListDownload::kStepFindNext;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = m_dir + std::to_string(&c - cases) + "/";
        QDir().mkpath(QString::fromStdString(dir));
        Session s;
        if (!s.Open(QStringList{"--walk", "list"} + c.extra))
            GTEST_SKIP() << "the test BBS host cannot start";
        auto dlg = std::make_unique<CDLListDlg>(s.view.get());
        WalkHold<CDLListDlg> hold(*dlg, *s.view, [&] { return c.hold && c.cancelPoint(*dlg); });
        StartListWalk(*dlg, dir + "index.htm", 7);
        ASSERT_TRUE(WaitFor([&] { return c.hold ? hold.Held() : c.cancelPoint(*dlg); }, 60000));
        m_nextPath = dir + "run.dlv";
        dlg->reject();
        ASSERT_EQ(ReadWholeFile(m_nextPath).size(), ListResumeRecord::kSize);
        // The user goes back to the list before resuming.
        ASSERT_TRUE(WaitFor([&] { return !s.view->Session().m_awaitingData; }, 10000));
        if (s.view->PageState() != PageList) s.Keys("q");
        ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000));
        dlg = std::make_unique<CDLListDlg>(s.view.get());
        dlg->show();
        dlg->m_resume->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 60000))
            << dlg->m_currentNumber->text().toStdString();
        ExpectLinkedPages(dir, 1, 7);
    }
}

// A record written before it held the page waiting for its navigation is still taken.
TEST(ListResumeRecord, ReadsRecordsOfTheFirstLayout) {
    ListResumeRecord r;
    r.indexPath = "/tmp/index.htm";
    r.criteria.startNumber = 13;
    r.previousPath = "/tmp/12.htm";
    std::string error;
    ListResumeRecord back;
    ASSERT_TRUE(back.FromBytes(r.ToBytes(), error)) << error;
    EXPECT_EQ(back.previousPath, "/tmp/12.htm");
    ASSERT_TRUE(back.FromBytes(r.ToBytes().substr(0, ListResumeRecord::kBaseSize), error)) << error;
    EXPECT_EQ(back.criteria.startNumber, 13);
    EXPECT_EQ(back.indexPath, "/tmp/index.htm");
    EXPECT_TRUE(back.previousPath.empty());
    EXPECT_FALSE(back.FromBytes(r.ToBytes().substr(1), error));
}

// KBS keeps its "go to" prompt up for a number past the last article: the walk ends with no
// page, the prompt closed; a number on the board is still reached through the prompt.
TEST_F(Walks, AStartNumberPastTheLastArticleEndsWithNoPages) {
    struct Case {
        int start;
        std::vector<int> pages;
    } const cases[] = {{99, {}}, {59, {}}, {57, {57, 58}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string dir = m_dir + std::to_string(c.start) + "/";
        QDir().mkpath(QString::fromStdString(dir));
        Session s;
        if (!s.Open({"--walk", "list", "--walk-goto-prompt"}, "kbs", SiteKBS))
            GTEST_SKIP() << "the test BBS host cannot start";
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(dir + "index.htm"));
        dlg.m_startNumber->setText(QString::number(c.start));
        dlg.m_start->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 30000))
            << "state " << s.view->PageState() << "\n"
            << s.host.Log() << GbkToQString(s.view->Session().m_emu.GetRowText(23)).toStdString()
            << " cursor " << s.view->Session().m_emu.CursorRow();
        QStringList want{"index.htm"};
        for (int n : c.pages) want << QString("%1.htm").arg(n);
        QStringList pages = QDir(QString::fromStdString(dir)).entryList({"*.htm"}, QDir::Files);
        want.sort();
        pages.sort();
        EXPECT_EQ(pages.join(" ").toStdString(), want.join(" ").toStdString());
        EXPECT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000))
            << "the prompt is closed";
    }
}

// Each entry of the choice does what its label says: 和 takes titles holding both words, 或者
// titles holding either (articles 1, 4 hold "A&B 讨论", 2, 5 "测试文章").
TEST_F(Walks, TheKeywordChoiceDoesWhatItsLabelSays) {
    struct Case {
        const char* choice;
        const char* keyword1;
        const char* keyword2;
        QStringList pages;
    } const cases[] = {
        {"和", "A&B", "讨论", {"1.htm", "4.htm"}},
        {"和", "A&B", "测试文章", {}},
        {"或者", "A&B", "测试文章", {"1.htm", "2.htm", "4.htm", "5.htm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.keyword2);
        const std::string dir = m_dir + std::to_string(&c - cases) + "/";
        QDir().mkpath(QString::fromStdString(dir));
        Session s;
        if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
        CDLListDlg dlg(s.view.get());
        dlg.m_keyword1->setText(QString::fromUtf8(c.keyword1));
        dlg.m_keyword2->setText(QString::fromUtf8(c.keyword2));
        const int choice = dlg.m_andOr->findText(QString::fromUtf8(c.choice));
        ASSERT_GE(choice, 0);
        dlg.m_andOr->setCurrentIndex(choice);
        StartListWalk(dlg, dir + "index.htm", 6);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000));
        QStringList want = c.pages;
        want << "index.htm";
        QStringList pages = QDir(QString::fromStdString(dir)).entryList({"*.htm"}, QDir::Files);
        want.sort();
        pages.sort();
        EXPECT_EQ(pages.join(" ").toStdString(), want.join(" ").toStdString());
    }
}

}  // namespace
