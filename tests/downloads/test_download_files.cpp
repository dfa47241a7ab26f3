// The files the downloads write, through the real dialogs on a real session view against the
// test BBS host: a link planted in the download folder is replaced, never written through;
// folders and file names with Chinese characters are the file system's own names (UTF-8), the
// resume record keeping its GBK; and an article that fills the screen exactly keeps its last
// row in the HTML.
#include "tests/downloads/DownloadsLive.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Utf8Path(const QString& path) { return path.toUtf8().toStdString(); }

// Every line of article n as its page or text holds it, each once.
void ExpectEveryLineOnce(const std::string& page, const QJsonObject& articles, int n, bool html) {
    for (const std::string& line : ExpectedLines(articles, n)) {
        if (line.empty()) continue;
        const std::string probe = html ? LineProbe(line) : line;
        const std::size_t at = page.find(probe);
        EXPECT_NE(at, std::string::npos) << "article " << n << " lacks: " << GbkToUtf8(line);
        if (at != std::string::npos) {
            EXPECT_EQ(page.find(probe, at + 1), std::string::npos) << GbkToUtf8(line);
        }
    }
}

// Names in the folder that a write left behind beside its pages (temporary files).
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos || name.ends_with(".part")) out.push_back(name);
    }
    return out;
}

TEST_F(Downloads, ALinkPlantedInTheDownloadFolderIsReplacedNotWrittenThrough) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    // A shared download folder: someone else put 3.htm there first, a link to a file of ours.
    const std::string folder = m_dir + "shared/";
    const std::string victim = m_dir + "victim.txt";
    fs::create_directories(folder);
    { std::ofstream(victim, std::ios::binary) << "my own file"; }
    fs::create_symlink(victim, folder + "3.htm");

    CDLListDlg dlg(s.view.get());
    StartListWalk(dlg, folder + "index.htm", 5);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
        << dlg.m_currentNumber->text().toStdString();

    EXPECT_EQ(ReadWholeFile(victim), "my own file");
    EXPECT_FALSE(fs::is_symlink(folder + "3.htm"));
    const std::string page3 = ReadWholeFile(folder + "3.htm");
    EXPECT_TRUE(page3.ends_with(CHTMLConvert::kClosingTags));
    ExpectEveryLineOnce(page3, Expectation("articles"), 3, true);
    EXPECT_NE(page3.find("<a href=\"4.htm\">"), std::string::npos)
        << "its links are added as before";
    EXPECT_TRUE(Leftovers(folder).empty());
    const std::string errors = HtmlErrors(folder + "3.htm");
    EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << errors;
}

TEST_F(Downloads, ChineseFoldersAndNamesAreTheFileSystemsOwn) {
    Session s;
    if (!s.Open({"--walk", "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const QJsonObject articles = Expectation("articles");
    const QString folder = QString::fromStdString(m_dir) + QStringLiteral("下载测试/");
    ASSERT_TRUE(QDir().mkpath(folder));

    // An article saved under a Chinese name, as the save dialog offers its title.
    s.Keys("2\n");
    ASSERT_TRUE(s.CursorOnRow(4));
    {
        CDLArticleDlg dlg(s.view.get());
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000));
        m_nextPath = Utf8Path(folder + QStringLiteral("中文名.txt"));
        dlg.OnSave();
        EXPECT_EQ(Lines(ReadWholeFile(m_nextPath)), ExpectedLines(articles, 2));
        dlg.reject();
    }
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000));

    // A list download into the folder, cancelled into a record beside it and resumed.
    const std::string index = Utf8Path(folder + QStringLiteral("索引.htm"));
    auto dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_destination->setText(folder + QStringLiteral("索引.htm"));
    dlg->m_startNumber->setText("1");
    dlg->m_endNumber->setText("4");
    dlg->m_start->click();
    ASSERT_FALSE(dlg->m_start->isEnabled()) << m_questions.join("|").toStdString();
    ASSERT_TRUE(WaitFor([&] { return dlg->m_currentNumber->text().toInt() >= 2; }, 60000));
    m_nextPath = Utf8Path(folder + QStringLiteral("断点.dlv"));
    dlg->reject();
    const std::string record = ReadWholeFile(m_nextPath);
    ASSERT_EQ(record.size(), ListResumeRecord::kSize);
    // The record is GBK text, the index path in it too.
    EXPECT_EQ(std::string(record.c_str() + 248), Utf8ToGbk(index));

    ASSERT_TRUE(WaitFor([&] { return s.Answered(); }, 10000));
    if (s.view->PageState() != PageList) s.Keys("q");
    ASSERT_TRUE(WaitFor([&] { return s.view->PageState() == PageList; }, 10000));
    dlg = std::make_unique<CDLListDlg>(s.view.get());
    dlg->show();
    dlg->m_resume->click();
    EXPECT_EQ(dlg->m_destination->text(), folder + QStringLiteral("索引.htm"));
    ASSERT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 60000))
        << m_questions.join("|").toStdString();

    QStringList pages = QDir(folder).entryList({"*.htm"}, QDir::Files, QDir::Name);
    EXPECT_EQ(pages, (QStringList{"1.htm", "2.htm", "3.htm", "4.htm", QStringLiteral("索引.htm")}));
    ExpectEveryLineOnce(ReadWholeFile(Utf8Path(folder + "4.htm")), articles, 4, true);
    // The last page links the index by its name as the GBK page spells it.
    EXPECT_NE(ReadWholeFile(Utf8Path(folder + "4.htm"))
                  .find("<a href=\"" + Utf8ToGbk("索引.htm") + "\">"),
              std::string::npos);
    // Nothing was made under the GBK spelling of the names.
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "下载测试")
            << "a stray " << QByteArray::fromStdString(name).toHex().toStdString();
    }
}

TEST_F(Downloads, AnArticleThatFillsTheScreenKeepsItsLastRowInTheHtml) {
    Session s;
    if (!s.Open({"--walk", "list", "--walk-full-screen"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    const QJsonObject articles = Expectation("articles", {"--walk-full-screen"});
    ASSERT_EQ(ExpectedLines(articles, 3).size(), std::size_t(s.view->Session().m_termHeight - 1))
        << "one screen, to its last row";
    SetIniKey("DownloadWithHTML", 1);
    s.Keys("3\n");
    ASSERT_TRUE(s.CursorOnRow(5));
    CDLArticleDlg dlg(s.view.get());
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 30000));
    EXPECT_EQ(Lines(dlg.m_download.m_plainText), ExpectedLines(articles, 3));
    m_nextPath = m_dir + "a3.htm";
    dlg.OnSave();
    ExpectEveryLineOnce(ReadWholeFile(m_nextPath), articles, 3, true);
    dlg.reject();
}

}  // namespace
