// The downloads against the scripted test BBS host, through the real dialogs on a real session
// view: an article in page and in line mode compared with what the host served, the list
// download with criteria, cancelled into a resume record and resumed, and a stalling host
// answered through the stall rule.
#include "tests/downloads/DownloadsLive.h"
#include "session/core/CommandIds.h"
#include "session/core/LangStrings.h"

#include <cstring>

namespace {

TEST_F(Downloads, ArticleInPageAndLineModeEqualsWhatTheHostServed) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const QJsonObject articles = Expectation("articles");
    SetIniKey("DownloadWithHTML", 1);
    s.Keys("2\n");  // article 2 has five pages
    ASSERT_TRUE(s.CursorOnRow(4));

    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    EXPECT_TRUE(s.view->DownloadRunning());
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000))
        << dlg.m_download.m_plainText.size();
    EXPECT_EQ(Lines(dlg.m_download.m_plainText), ExpectedLines(articles, 2));
    EXPECT_EQ(dlg.m_progress->value(), 100);
    m_nextPath = m_dir + "a2.txt";
    dlg.OnSave();
    EXPECT_EQ(Lines(ReadWholeFile(m_nextPath)), ExpectedLines(articles, 2));
    EXPECT_EQ(g_options.ArticleSaveExt, "txt");
    EXPECT_EQ(ArticleFileName(dlg.m_download.m_title), Utf8ToGbk("第2篇 测试文章"));

    // Next article: "j" and "r" back to back; article 3 is one page with "<b>" in its title.
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg.m_next->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000));
    EXPECT_EQ(Lines(dlg.m_download.m_plainText).front(), ExpectedLines(articles, 3).front());
    m_nextPath = m_dir + "a3.htm";
    dlg.OnSave();
    const std::string html = ReadWholeFile(m_nextPath);
    EXPECT_EQ(html.substr(html.size() - CHTMLConvert::kClosingTags.size()),
              CHTMLConvert::kClosingTags);
    EXPECT_NE(html.find("&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const std::string errors = HtmlErrors(m_nextPath);
    EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << errors;
    m_nextPath = m_dir + "a3.vxt";
    dlg.OnSave();
    EXPECT_NE(ReadWholeFile(m_nextPath).find("\x1b["), std::string::npos);
    EXPECT_EQ(g_options.ArticleSaveExt, "vxt");

    // Line by line: back to article 2, one line at a time.
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg.m_lineByLine->setChecked(true);
    dlg.m_prev->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000))
        << dlg.m_download.m_plainText.size();
    EXPECT_EQ(Lines(dlg.m_download.m_plainText), ExpectedLines(articles, 2));
    dlg.reject();
    EXPECT_FALSE(s.view->DownloadRunning());
}

// A PttBBS-like site (BIG5, CR as Enter) showing its board list.
struct PttSession {
    BbsHost host;
    std::unique_ptr<CVexalView> view;

    bool Open(const QString& start = "articles", int state = PageList,
              const QStringList& more = {}) {
        if (!host.Start("maple", QStringList{"--ptt", "--no-login", "--start", start} + more))
            return false;
        view = std::make_unique<CVexalView>(PttSite(host.Port()));
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor([&] { return view->PageState() == state; }, 15000);
    }
};

// Line i (from 1) of the PttBBS-like host's article body, as the screen reads it (GBK).
std::string PttBodyLine(int i) {
    char line[80];
    std::snprintf(line, sizeof line,
                  "\xB5\xDA %02d \xD0\xD0: \xD6\xD0\xCE\xC4\xD5\xFD\xCE\xC4 ABC <tag> & amp", i);
    return line;  // "第 %02d 行: 中文正文 ABC <tag> & amp"
}

// The classic pager of a PttBBS-like site shows no percentage and stays on its last page: every
// page is copied, the last one whole, and nothing of the pager line.
TEST_F(Downloads, AnArticleInTheClassicPagerIsCopiedWholeToItsLastPage) {
    PttSession s;
    if (!s.Open()) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_EQ(s.view->PageState(), PageList);
    SetIniKey("DownloadWithHTML", 1);
    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000))
        << dlg.m_download.m_plainText;
    std::vector<std::string> body;
    for (int i = 1; i <= 50; ++i) body.push_back(PttBodyLine(i));
    body.push_back("--");
    const std::vector<std::string> lines = Lines(dlg.m_download.m_plainText);
    ASSERT_EQ(lines.size(), 4 + body.size() + 1) << GbkToUtf8(dlg.m_download.m_plainText);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end() - 1), body);
    EXPECT_NE(lines.back().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(dlg.m_download.m_plainText.find("[PgUp]"), std::string::npos);
    EXPECT_TRUE(m_questions.isEmpty()) << m_questions.join("|").toStdString();
    // The page holds every line too, the last one of the last page with them.
    const std::string html = ReadWholeFile(dlg.m_download.m_html->GetPath());
    EXPECT_NE(html.find(LineProbe(body[49])), std::string::npos);
    EXPECT_NE(html.find("127.0.0.1"), std::string::npos);
    // It left the article.
    EXPECT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg.reject();
}

// The walks answer the site's prompts with its Enter: past "go to entry" the list walk opens
// the article, the digest walk moves on to count the entries.
TEST_F(Downloads, OnAPttSiteTheWalksGetPastTheirFirstPrompt) {
    {
        PttSession s;
        if (!s.Open()) GTEST_SKIP() << "the test BBS host cannot start";
        CDLListDlg dlg(s.view.get());
        StartListWalk(dlg, m_dir + "index.htm");
        const auto opened = [&] {
            for (const BbsHost::Event& e : s.host.Events())
                if (e.name == "screen" &&
                    (e.payload == "article" || e.payload.rfind("article@", 0) == 0))
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitFor(opened, 15000)) << s.host.Log();
        EXPECT_EQ(s.host.Received().find('\n'), std::string::npos) << s.host.Received();
        m_nextPath = m_dir + "walk.rec";
        dlg.reject();
    }
    PttSession s;
    if (!s.Open("digest")) GTEST_SKIP() << "the test BBS host cannot start";
    CDLDigestDlg dlg(s.view.get());
    StartDigestWalk(dlg, m_dir + "digest.htm");
    EXPECT_TRUE(
        WaitFor([&] { return s.host.Received().find("\x1b[A") != std::string::npos; }, 15000))
        << s.host.Received();
    EXPECT_EQ(s.host.Received().find('\n'), std::string::npos) << s.host.Received();
    m_nextPath = m_dir + "walk.ddv";
    dlg.reject();
}

// The list walk pages through the classic pager and takes each article's last page as its end.
TEST_F(Downloads, OnAPttSiteTheListWalkTakesEveryArticleWhole) {
    PttSession s;
    if (!s.Open()) GTEST_SKIP() << "the test BBS host cannot start";
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 3);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000))
        << dlg.m_currentNumber->text().toStdString() << "\n"
        << s.host.Log();
    for (int n = 1; n <= 3; ++n) {
        const std::string page = ReadWholeFile(m_dir + std::to_string(n) + ".htm");
        for (int line : {1, 23, 50})
            EXPECT_NE(page.find(LineProbe(PttBodyLine(line))), std::string::npos)
                << n << " " << line;
        EXPECT_NE(page.find("127.0.0.1"), std::string::npos) << n;
    }
    EXPECT_TRUE(m_questions.isEmpty()) << m_questions.join("|").toStdString();
}

// A board's manager sees the digest with its editing keys instead of "(enter/": it is still the
// digest, and the batch download is offered on it.
TEST_F(Downloads, OnAPttSiteTheManagersDigestIsTheDigest) {
    PttSession s;
    if (!s.Open("digest", PageList, {"--board-manager"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_TRUE(WaitFor([&] { return ScreenHas(*s.view, "(n)"); }, 5000));
    EXPECT_EQ(s.view->Session().m_status.SubState(), SubDigest);
    EXPECT_TRUE(DownloadCommandEnabled(kCmdBatchDownload, s.view->PageState(),
                                       s.view->Session().m_status.SubState(),
                                       s.view->Session().m_status.m_digestEntryIsFile));
}

// A download on a page that never turns into an article page says so.
TEST_F(Downloads, AnArticleDownloadWhosePageNeverTurnsSaysSo) {
    PttSession s;
    if (!s.Open("talk", PageTalk)) GTEST_SKIP() << "the test BBS host cannot start";
    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return !m_questions.isEmpty(); }, 30000));
    EXPECT_TRUE(dlg.m_download.m_done);  // the answer was to stop
    dlg.reject();
}

TEST_F(Downloads, ListWithCriteriaCancelsIntoARecordAndResumesWithoutDuplicates) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string index = m_dir + "index.htm";
    auto dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_destination->setText(QString::fromStdString(index));
    dlg->m_mark->setText("m");              // M and m
    dlg->m_startMonth->setCurrentIndex(2);  // from March 10
    dlg->m_startDay->setCurrentIndex(9);
    dlg->m_endMonth->setCurrentIndex(4);  // to May 5
    dlg->m_endDay->setCurrentIndex(4);
    dlg->m_keyword1->setText(QStringLiteral("测试文章"));
    dlg->m_andOr->setCurrentIndex(0);
    dlg->m_start->click();
    ASSERT_FALSE(dlg->m_start->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dlg->m_currentNumber->text().toInt() >= 20; }, 60000));
    m_nextPath = m_dir + "run.dlv";
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(ReadWholeFile(m_nextPath).size(), ListResumeRecord::kSize);

    // The user goes back to the list before resuming (once the keys sent last are answered).
    ASSERT_TRUE(WaitFor([&] { return s.Answered(); }, 10000));
    if (s.view->PageState() != PageList) s.Keys("q");
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000));
    dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_resume->click();
    EXPECT_EQ(dlg->m_mark->text(), "m");
    ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 30000))
        << dlg->m_currentNumber->text().toStdString() << " step "
        << dlg->m_download.m_run.m_nextStep << " state " << s.view->PageState() << "\n"
        << s.host.Errors() << m_questions.join("|").toStdString() << "\n"
        << s.Dump();

    // Marked m or M (every 6th from 2 and 3) and dated within March 10 .. May 5 (2 of 6): 2, 8, .. 56.
    QStringList pages =
        QDir(QString::fromStdString(m_dir)).entryList({"*.htm"}, QDir::Files, QDir::Name);
    QStringList want{"index.htm"};
    for (int n = 2; n <= 58; n += 6) want << QString("%1.htm").arg(n);
    pages.sort();
    want.sort();
    EXPECT_EQ(pages, want);
    const std::string indexHtml = ReadWholeFile(index);
    for (int n = 2; n <= 58; n += 6) {
        const std::string link = "<a href=\"" + std::to_string(n) + ".htm\">";
        const std::size_t at = indexHtml.find(link);
        EXPECT_NE(at, std::string::npos) << n;
        EXPECT_EQ(indexHtml.find(link, at + 1), std::string::npos) << n << " listed twice";
    }
    EXPECT_EQ(indexHtml.substr(indexHtml.size() - CHTMLConvert::kClosingTags.size() - 4, 4),
              "</p>");
    const std::string page8 = ReadWholeFile(m_dir + "8.htm");
    EXPECT_NE(page8.find("<a href=\"index.htm\">"), std::string::npos);
    EXPECT_NE(page8.find("<a href=\"2.htm\">"), std::string::npos);
    EXPECT_NE(page8.find("<a href=\"14.htm\">"), std::string::npos);
    const QJsonObject articles = Expectation("articles");
    // The whole of article 8 is on its page, each line once.
    for (const std::string& line : ExpectedLines(articles, 8)) {
        if (line.empty()) continue;
        const std::string probe = LineProbe(line);
        const std::size_t at = page8.find(probe);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) {
            EXPECT_EQ(page8.find(probe, at + 1), std::string::npos) << line;
        }
    }
    for (const QString& name : pages) {
        const std::string errors = HtmlErrors(m_dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << name.toStdString() << errors;
    }
}

TEST_F(Downloads, AStallingHostIsJudgedAndTheRunGoesOn) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "6000"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    g_options.AskDlg = 3;
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 3);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000))
        << dlg.m_currentNumber->text().toStdString();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(QFile::exists(QString::fromStdString(m_dir + std::to_string(n) + ".htm"))) << n;
}

TEST_F(Downloads, TheStallDialogAsksWhenAskDlgSaysSo) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "6000"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    g_options.AskDlg = -1;
    int asked = 0;
    CAskDlg::s_answerHook = [&] {
        ++asked;
        return int(StallArticleEnd);
    };
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 2);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000));
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_dir + "2.htm")));
}

// The stall question is opened, not waited for inside the download's tick: the test's own loop
// sees it up, the connection then ends under it, and the download ends with the question gone.
TEST_F(Downloads, TheSessionMayEndWhileTheStallQuestionIsUp) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "60000"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    g_options.AskDlg = -1;
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 2);
    const auto question = [&] { return dlg.findChild<CAskDlg*>(); };
    ASSERT_TRUE(WaitFor([&] { return question() && question()->isVisible(); }, 60000))
        << "the stall question opens";
    s.view->Session().Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 30000))
        << "the download ends with its session";
    EXPECT_EQ(question(), nullptr) << "the question went with the download";
}

TEST_F(Downloads, DigestTreeIsWalkedIntoNumberPathPages) {
    Session s;
    if (!s.Open({"--walk", "digest"})) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_EQ(s.view->Session().m_status.SubState(), SubDigest);
    CDLDigestDlg dlg(s.view.get());
    StartDigestWalk(dlg, m_dir + "index.htm");
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
        << dlg.m_status->text().toStdString();
    ExpectDigestSet(m_dir);
    // Navigation of entry 1 of directory 1-2: the index, its directory, no previous, the next one.
    const std::string page = ReadWholeFile(m_dir + "1-2-1.htm");
    EXPECT_NE(page.find("<a href=\"index.htm\">"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"1-2.htm\">|"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"1-2-2.htm\">|"), std::string::npos);
    EXPECT_EQ(page.find("<a href=\"1-2-0.htm\">"), std::string::npos);
    const std::string last = ReadWholeFile(m_dir + "3-25.htm");
    EXPECT_NE(last.find("<a href=\"3-24.htm\">|"), std::string::npos);
    EXPECT_EQ(last.find("<a href=\"3-26.htm\">"), std::string::npos);
}

TEST_F(Downloads, DigestWalkCancelledAndResumedCompletes) {
    Session s;
    if (!s.Open({"--walk", "digest"})) GTEST_SKIP() << "the test BBS host cannot start";
    auto dlg = std::make_unique<CDLDigestDlg>(s.view.get());
    StartDigestWalk(*dlg, m_dir + "index.htm");
    ASSERT_TRUE(WaitFor([&] { return dlg->m_status->text().startsWith("3-"); }, 60000));
    m_nextPath = m_dir + "walk.ddv";
    dlg->reject();
    ASSERT_EQ(ReadWholeFile(m_nextPath).size(), DigestResumeRecord::kSize);
    // Back to the top directory, as the user would before resuming.
    ASSERT_TRUE(WaitFor([&] { return s.Answered(); }, 10000));
    for (int i = 0; i < 3; ++i) {
        s.Keys("\x1b[D");
        ASSERT_TRUE(WaitFor([&] { return s.Answered(); }, 5000)) << "Left " << i;
    }
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg = std::make_unique<CDLDigestDlg>(s.view.get());
    dlg->show();
    dlg->m_resume->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 120000))
        << dlg->m_status->text().toStdString() << m_questions.join("|").toStdString();
    ExpectDigestSet(m_dir);
}

// The whole digest tree of a PttBBS-like site, as its board's manager walks it: every article
// page holds each of its lines once, the classic pager's last page with them.
TEST_F(Downloads, OnAPttSiteTheDigestWalkEndsWithEveryPageWhole) {
    PttSession s;
    if (!s.Open("digest", PageList, {"--walk", "digest", "--board-manager"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    CDLDigestDlg dlg(s.view.get());
    StartDigestWalk(dlg, m_dir + "index.htm");
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
        << dlg.m_status->text().toStdString();
    ExpectDigestSet(m_dir);
    const QJsonObject tree = Expectation("digest", {"--ptt"});
    for (const QString& name : tree.keys()) {
        const QJsonArray lines = tree[name].toObject()["lines"].toArray();
        const std::string page = ReadWholeFile(m_dir + name.toStdString() + ".htm");
        for (int i = 4; i < lines.size(); ++i) {  // the body, below the four header rows
            const std::string probe = LineProbe(Utf8ToGbk(lines[i].toString().toStdString()));
            const std::size_t at = page.find(probe);
            ASSERT_NE(at, std::string::npos) << name.toStdString() << " line " << i;
            EXPECT_EQ(page.find(probe, at + 1), std::string::npos)
                << name.toStdString() << " line " << i;
        }
    }
    EXPECT_TRUE(m_questions.isEmpty()) << m_questions.join("|").toStdString();
}

// An article without an end (its pager goes on at 0 % for ever): the download stops at its
// bound and says so; what it copied stays to be saved.
TEST_F(Downloads, AnArticleWithoutAnEndStopsAtItsBound) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-endless", "2"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    const std::size_t bound = CArticleDownload::s_maxTextBytes;
    CArticleDownload::s_maxTextBytes = 32 << 10;
    s.Keys("2\n");
    ASSERT_TRUE(s.CursorOnRow(4));
    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    const bool done = WaitFor([&] { return dlg.m_download.m_done; }, 60000);
    CArticleDownload::s_maxTextBytes = bound;
    ASSERT_TRUE(done) << dlg.m_download.m_ansiText.size();
    EXPECT_GT(dlg.m_download.m_ansiText.size(), std::size_t(32) << 10);
    EXPECT_LT(dlg.m_download.m_ansiText.size(), std::size_t(40) << 10);
    ASSERT_EQ(m_questions.size(), 1);
    EXPECT_EQ(m_questions.front(), LoadLangQString(61491).arg(0));
    EXPECT_TRUE(dlg.m_save->isEnabled());
    dlg.reject();
}

TEST(DigestResumeRecord, RefusesDamagedRecords) {
    DigestResumeRecord r;
    r.row0 = "row";
    r.indexPath = "/nonexistent/index.htm";
    std::string error;
    DigestResumeRecord back;
    ASSERT_TRUE(back.FromBytes(r.ToBytes(), error)) << error;
    EXPECT_EQ(back.row0, "row");
    EXPECT_FALSE(back.FromBytes(r.ToBytes().substr(1), error));
    std::string deep = r.ToBytes();
    deep[DigestResumeRecord::kOffDepth] = 100;  // no room left for the page being written
    EXPECT_FALSE(back.FromBytes(deep, error));
    std::string open = r.ToBytes();
    std::memset(open.data() + DigestResumeRecord::kOffIndexPath, 'x',
                DigestResumeRecord::kPathSize);
    EXPECT_FALSE(back.FromBytes(open, error));
    std::string level = r.ToBytes();
    level[DigestResumeRecord::kOffDepth] = 1;  // a level whose parent page does not exist
    EXPECT_FALSE(back.FromBytes(level, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
