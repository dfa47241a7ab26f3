// The downloads against the scripted test BBS host, through the real dialogs on a real session
// view: an article in page and in line mode compared with what the host served, the list
// download with criteria, cancelled into a resume record and resumed, and a stalling host
// answered through the stall rule.
#include "tests/downloads/DownloadsLive.h"

#include <cstring>

namespace {

TEST_F(Downloads, ArticleInPageAndLineModeEqualsWhatTheHostServed) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const QJsonObject articles = Expectation("articles");
    SetIniKey("DownloadWithHTML", 1);
    s.Keys("2\n");   // article 2 has five pages
    ASSERT_TRUE(s.CursorOnRow(4));

    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    EXPECT_EQ(s.view->m_downloadRunning, 1);
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000)) << dlg.m_download.m_plainText.size();
    EXPECT_EQ(Lines(dlg.m_download.m_plainText), ExpectedLines(articles, 2));
    EXPECT_EQ(dlg.m_progress->value(), 100);
    m_nextPath = m_dir + "a2.txt";
    dlg.OnSave();
    EXPECT_EQ(Lines(ReadFile(m_nextPath)), ExpectedLines(articles, 2));
    EXPECT_EQ(g_options.ArticleSaveExt, "txt");
    EXPECT_EQ(ArticleFileName(dlg.m_download.m_title), Utf8ToGbk("第2篇 测试文章"));

    // Next article: "j" and "r" back to back; article 3 is one page with "<b>" in its title.
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg.m_next->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000));
    EXPECT_EQ(Lines(dlg.m_download.m_plainText).front(), ExpectedLines(articles, 3).front());
    m_nextPath = m_dir + "a3.htm";
    dlg.OnSave();
    const std::string html = ReadFile(m_nextPath);
    EXPECT_EQ(html.substr(html.size() - CHTMLConvert::kClosingTags.size()), CHTMLConvert::kClosingTags);
    EXPECT_NE(html.find("&lt;b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const std::string errors = HtmlErrors(m_nextPath);
    EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << errors;
    m_nextPath = m_dir + "a3.vxt";
    dlg.OnSave();
    EXPECT_NE(ReadFile(m_nextPath).find("\x1b["), std::string::npos);
    EXPECT_EQ(g_options.ArticleSaveExt, "vxt");

    // Line by line: back to article 2, one line at a time.
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg.m_lineByLine->setChecked(true);
    dlg.m_prev->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000)) << dlg.m_download.m_plainText.size();
    EXPECT_EQ(Lines(dlg.m_download.m_plainText), ExpectedLines(articles, 2));
    dlg.reject();
    EXPECT_EQ(s.view->m_downloadRunning, 0);
}

TEST_F(Downloads, ListWithCriteriaCancelsIntoARecordAndResumesWithoutDuplicates) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string index = m_dir + "index.htm";
    auto dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_destination->setText(QString::fromStdString(index));
    dlg->m_mark->setText("m");                 // M and m
    dlg->m_startMonth->setCurrentIndex(2);     // from March 10
    dlg->m_startDay->setCurrentIndex(9);
    dlg->m_endMonth->setCurrentIndex(4);       // to May 5
    dlg->m_endDay->setCurrentIndex(4);
    dlg->m_keyword1->setText(QStringLiteral("测试文章"));
    dlg->m_andOr->setCurrentIndex(0);
    dlg->m_start->click();
    ASSERT_FALSE(dlg->m_start->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dlg->m_currentNumber->text().toInt() >= 20; }, 60000));
    m_nextPath = m_dir + "run.dlv";
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(ReadFile(m_nextPath).size(), ListResumeRecord::kSize);

    // The user goes back to the list before resuming (once the keys sent last are answered).
    Pump(1500);
    if (s.view->PageState() != PageList) s.Keys("q");
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000));
    dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_resume->click();
    EXPECT_EQ(dlg->m_mark->text(), "m");
    ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 30000))
        << dlg->m_currentNumber->text().toStdString() << " step " << dlg->m_download.m_run.m_nextStep << " state "
        << s.view->PageState() << "\n" << s.host.Errors() << m_questions.join("|").toStdString();

    // Marked m or M (every 6th from 2 and 3) and dated within March 10 .. May 5 (2 of 6): 2, 8, .. 56.
    QStringList pages = QDir(QString::fromStdString(m_dir)).entryList({"*.htm"}, QDir::Files, QDir::Name);
    QStringList want{"index.htm"};
    for (int n = 2; n <= 58; n += 6) want << QString("%1.htm").arg(n);
    pages.sort();
    want.sort();
    EXPECT_EQ(pages, want);
    const std::string indexHtml = ReadFile(index);
    for (int n = 2; n <= 58; n += 6) {
        const std::string link = "<a href=\"" + std::to_string(n) + ".htm\">";
        const std::size_t at = indexHtml.find(link);
        EXPECT_NE(at, std::string::npos) << n;
        EXPECT_EQ(indexHtml.find(link, at + 1), std::string::npos) << n << " listed twice";
    }
    EXPECT_EQ(indexHtml.substr(indexHtml.size() - CHTMLConvert::kClosingTags.size() - 4, 4), "</p>");
    const std::string page8 = ReadFile(m_dir + "8.htm");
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
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "6000"})) GTEST_SKIP() << "the test BBS host cannot start";
    g_options.AskDlg = 3;
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 3);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000)) << dlg.m_currentNumber->text().toStdString();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(QFile::exists(QString::fromStdString(m_dir + std::to_string(n) + ".htm"))) << n;
}

TEST_F(Downloads, TheStallDialogAsksWhenAskDlgSaysSo) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "6000"})) GTEST_SKIP() << "the test BBS host cannot start";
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
    if (!s.Open({"--walk", "list", "--walk-stall-ms", "60000"})) GTEST_SKIP() << "the test BBS host cannot start";
    g_options.AskDlg = -1;
    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, m_dir + "index.htm", 2);
    const auto question = [&] { return dlg.findChild<CAskDlg*>(); };
    ASSERT_TRUE(WaitFor([&] { return question() && question()->isVisible(); }, 60000)) << "the stall question opens";
    s.view->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 30000)) << "the download ends with its session";
    EXPECT_EQ(question(), nullptr) << "the question went with the download";
}

TEST_F(Downloads, DigestTreeIsWalkedIntoNumberPathPages) {
    Session s;
    if (!s.Open({"--walk", "digest"})) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_EQ(s.view->m_status.SubState(), SubDigest);
    CDLDigestDlg dlg(s.view.get());
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
    dlg.m_start->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000)) << dlg.m_status->text().toStdString();
    ExpectDigestSet(m_dir);
    // Navigation of entry 1 of directory 1-2: the index, its directory, no previous, the next one.
    const std::string page = ReadFile(m_dir + "1-2-1.htm");
    EXPECT_NE(page.find("<a href=\"index.htm\">"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"1-2.htm\">|"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"1-2-2.htm\">|"), std::string::npos);
    EXPECT_EQ(page.find("<a href=\"1-2-0.htm\">"), std::string::npos);
    const std::string last = ReadFile(m_dir + "3-25.htm");
    EXPECT_NE(last.find("<a href=\"3-24.htm\">|"), std::string::npos);
    EXPECT_EQ(last.find("<a href=\"3-26.htm\">"), std::string::npos);
}

TEST_F(Downloads, DigestWalkCancelledAndResumedCompletes) {
    Session s;
    if (!s.Open({"--walk", "digest"})) GTEST_SKIP() << "the test BBS host cannot start";
    auto dlg = std::make_unique<CDLDigestDlg>(s.view.get());
    dlg->show();
    dlg->m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
    dlg->m_start->click();
    ASSERT_TRUE(WaitFor([&] { return dlg->m_status->text().startsWith("3-"); }, 60000));
    m_nextPath = m_dir + "walk.ddv";
    dlg->reject();
    ASSERT_EQ(ReadFile(m_nextPath).size(), DigestResumeRecord::kSize);
    // Back to the top directory, as the user would before resuming.
    Pump(1500);
    for (int i = 0; i < 3; ++i) {
        s.Keys("\x1b[D");
        Pump(500);
    }
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 5000));
    dlg = std::make_unique<CDLDigestDlg>(s.view.get());
    dlg->show();
    dlg->m_resume->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 120000))
        << dlg->m_status->text().toStdString() << m_questions.join("|").toStdString();
    ExpectDigestSet(m_dir);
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
    deep[DigestResumeRecord::kOffDepth] = 100;   // no room left for the page being written
    EXPECT_FALSE(back.FromBytes(deep, error));
    std::string open = r.ToBytes();
    std::memset(open.data() + DigestResumeRecord::kOffIndexPath, 'x', DigestResumeRecord::kPathSize);
    EXPECT_FALSE(back.FromBytes(open, error));
    std::string level = r.ToBytes();
    level[DigestResumeRecord::kOffDepth] = 1;   // a level whose parent page does not exist
    EXPECT_FALSE(back.FromBytes(level, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
