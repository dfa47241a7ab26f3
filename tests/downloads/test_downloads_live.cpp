// The downloads against the scripted test BBS host, through the real dialogs on a real session
// view: an article in page and in line mode compared with what the host served, the list
// download with criteria, cancelled into a resume record and resumed, and a stalling host
// answered through the stall rule.
#include "bbs/DownloadDialogs.h"
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"

#include "../view/BbsHostSession.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

QJsonObject Expectation(const char* what) {
    QProcess p;
    p.start("python3", {BbsHost::Script(), "--walk-expect", what});
    p.waitForFinished(20000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        start = end + 2;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::vector<std::string> ExpectedLines(const QJsonObject& articles, int n) {
    std::vector<std::string> out;
    for (const auto& v : articles[QString::number(n)].toObject()["lines"].toArray())
        out.push_back(Utf8ToGbk(v.toString().toStdString()));
    return out;
}

// html5lib's complaints about a page, less the two the page format always gives (no doctype,
// and the closing "</span>" written after every append whether a span is open or not); and any
// element or attribute the converter never writes, which only host text let loose could make
// (a script, an event handler, a "javascript:" link).
std::string HtmlErrors(const std::string& path) {
    QProcess p;
    // Debian's interpreter carries Debian's html5lib, whichever python3 comes first on the path.
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", R"(
import sys
try:
    import html5lib
except ImportError:
    print("SKIP"); sys.exit(0)
data = open(sys.argv[1], "rb").read()
parser = html5lib.HTMLParser(namespaceHTMLElements=False)
tree = parser.parse(data, transport_encoding="gb2312")
for pos, code, args in parser.errors:
    if code == "expected-doctype-but-got-start-tag": continue
    if code == "unexpected-end-tag" and args.get("name") == "span": continue
    print(pos, code, args)
ours = {"html", "head", "title", "meta", "style", "body", "font", "span", "br", "a", "table", "tbody", "tr",
        "td", "p"}
attributes = {"http-equiv", "content", "type", "media", "link", "vlink", "alink", "color", "face", "style", "href",
              "border", "width", "align", "bgcolor", "size"}
for element in tree.iter():
    if element.tag not in ours:
        print("element", element.tag)
    for name, value in element.attrib.items():
        if name.lower() not in attributes or value.strip().lower().startswith("javascript:"):
            print("attribute", element.tag, name, value)
)", QString::fromStdString(path)});
    // A check that could not run is a complaint too.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "the check failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

void SetIniKey(const char* key, int value) {
    WriteIniInt("Setup", key, value, OptionsFilePath());
}

struct Session {
    BbsHost host;
    std::unique_ptr<CVexalView> view;

    bool Open(const QStringList& extra) {
        if (!host.Start("firebird", extra)) return false;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
        SetFieldText(site.m_name, "walk");
        view = std::make_unique<CVexalView>(site);
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor([this] { return view->PageState() == PageList; }, 15000);
    }
    void Keys(const std::string& keys) { view->CVexalSock::Send(keys.data(), int(keys.size()), 0); }
    bool CursorOnRow(int row) {
        return WaitFor([&] { return view->m_emu.m_cursorRow == row && view->PageState() == PageList; }, 5000);
    }
};

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = QDir::tempPath().toStdString() + "/vexal-dl-" + std::to_string(::getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        QDir().mkpath(QString::fromStdString(m_dir));
        g_options.DownTimeout = 20;
        g_options.AskDlg = 3;
        DownloadFileDialogs::s_hook = [this](bool, const QString&, const QString&) { return m_nextPath; };
        DownloadQuestions::s_hook = [this](const QString& text) {
            m_questions << text;
            return true;
        };
    }
    void TearDown() override {
        DownloadFileDialogs::s_hook = nullptr;
        DownloadQuestions::s_hook = nullptr;
        CAskDlg::s_answerHook = nullptr;
        QDir(QString::fromStdString(m_dir)).removeRecursively();
    }
    std::string m_dir;
    std::string m_nextPath;
    QStringList m_questions;
    std::map<std::string, std::string> m_pages;
};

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
        QString cell = GbkToQString(HtmlEscape(line));
        const std::string probe = QStringToGbk(cell.replace(" ", "&nbsp;")) + "<br>";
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
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
    dlg.m_startNumber->setText("1");
    dlg.m_endNumber->setText("3");
    dlg.m_start->click();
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
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
    dlg.m_startNumber->setText("1");
    dlg.m_endNumber->setText("2");
    dlg.m_start->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000));
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_dir + "2.htm")));
}

// The digest pages written match the host's tree: one page per entry and the index, the
// empty directories say so, and every page parses.
void ExpectDigestSet(const std::string& dir) {
    const QJsonObject tree = Expectation("digest");
    QStringList want{"index.htm"};
    for (const QString& name : tree.keys()) want << name + ".htm";
    QStringList pages = QDir(QString::fromStdString(dir)).entryList({"*.htm"}, QDir::Files);
    want.sort();
    pages.sort();
    EXPECT_EQ(pages.join(" ").toStdString(), want.join(" ").toStdString());
    const std::string empty = Utf8ToGbk("没有内容");
    for (const QString& name : tree.keys()) {
        const QJsonObject node = tree[name].toObject();
        const std::string html = ReadFile(dir + name.toStdString() + ".htm");
        EXPECT_EQ(html.find(empty) != std::string::npos, node["children"].isDouble() && node["children"].toInt() == 0)
            << name.toStdString();
        for (int i = 1; node["children"].isDouble() && i <= node["children"].toInt(); ++i) {
            const std::string link = "<a href=\"" + name.toStdString() + "-" + std::to_string(i) + ".htm\">";
            const std::size_t at = html.find(link);
            EXPECT_NE(at, std::string::npos) << name.toStdString() << " " << i;
            if (at != std::string::npos) {
                EXPECT_EQ(html.find(link, at + 1), std::string::npos) << link;
            }
        }
    }
    for (const QString& name : pages) {
        const std::string errors = HtmlErrors(dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << name.toStdString() << errors;
    }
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

// Hostile pages (markup, entities, NUL, ESC and BEL bytes in titles, authors and text, lines of
// 10,000 characters, a board that never ends) through each download: every page written parses
// as the page format does, lets no host text become markup, ends with its closing tags, and the
// run ends on its own or by cancel.
enum class Walk { Article, List, Digest, EndlessList };

struct HostileCase {
    const char* name;
    Walk walk;
    QStringList hostArguments;
};

class HostileDownloads : public Downloads, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileDownloads, PagesStayWellFormedAndInert) {
    const HostileCase& c = GetParam();
    Session s;
    if (!s.Open(c.hostArguments)) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string index = m_dir + "index.htm";
    switch (c.walk) {
    case Walk::Article: {
        SetIniKey("DownloadWithHTML", 1);
        s.Keys("2\n");   // five pages, with the 10,000-character lines
        ASSERT_TRUE(s.CursorOnRow(4));
        CDLArticleDlg dlg(s.view.get());
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000)) << dlg.m_download.m_plainText.size();
        m_nextPath = index;
        dlg.OnSave();
        dlg.reject();
        break;
    }
    case Walk::List: {
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(index));
        dlg.m_startNumber->setText("1");
        dlg.m_endNumber->setText("6");
        dlg.m_start->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000)) << dlg.m_currentNumber->text().toStdString();
        break;
    }
    case Walk::Digest: {
        CDLDigestDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(index));
        dlg.m_start->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000)) << dlg.m_status->text().toStdString();
        break;
    }
    case Walk::EndlessList: {
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(index));
        dlg.m_start->click();
        // Past the first list page; the user then stops the run and keeps no record.
        ASSERT_TRUE(WaitFor([&] { return dlg.m_currentNumber->text().toInt() >= 22; }, 120000));
        DownloadQuestions::s_hook = [](const QString&) { return false; };
        dlg.reject();
        EXPECT_FALSE(dlg.isVisible());
        break;
    }
    }
    const QStringList pages = QDir(QString::fromStdString(m_dir)).entryList({"*.htm"}, QDir::Files);
    EXPECT_GE(pages.size(), c.walk == Walk::Article ? 1 : 4) << pages.join(" ").toStdString();
    for (const QString& name : pages) {
        const std::string page = ReadFile(m_dir + name.toStdString());
        EXPECT_TRUE(page.ends_with(CHTMLConvert::kClosingTags)) << name.toStdString();
        EXPECT_EQ(page.find('\0'), std::string::npos) << name.toStdString();
        const std::string errors = HtmlErrors(m_dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << c.name << " " << name.toStdString() << "\n" << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDownloads,
    ::testing::Values(
        HostileCase{"Article", Walk::Article, {"--walk", "list", "--walk-hostile"}},
        HostileCase{"List", Walk::List, {"--walk", "list", "--walk-hostile"}},
        HostileCase{"Digest", Walk::Digest, {"--walk", "digest", "--walk-hostile"}},
        HostileCase{"EndlessList", Walk::EndlessList, {"--walk", "list", "--walk-hostile", "--walk-count", "1000000"}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A small disk for the pages: a tmpfs of its own over the folder when the test may mount one (in
// a mount namespace of this thread, private, so nothing reaches the machine's mounts), else a
// limit on the size of every file the process writes. Undone when it goes.
class SmallDisk {
public:
    // Empty when made, else why not.
    std::string Make(const std::string& dir, int kilobytes) {
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("vexal-small-disk", dir.c_str(), "tmpfs", 0, size.c_str()) == 0) {
            m_mounted = dir;
            std::printf("a tmpfs of %d KB\n", kilobytes);
            return {};
        }
        if (::getrlimit(RLIMIT_FSIZE, &m_limit) != 0) return "neither a tmpfs nor a file size limit";
        // Per file: a third of the disk, which the page of a five-page article outgrows.
        const rlimit small{rlim_t(kilobytes) * 1024 / 3, m_limit.rlim_max};
        ::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of ending the process
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return "neither a tmpfs nor a file size limit";
        m_limited = true;
        std::printf("files limited to %d KB\n", kilobytes / 3);
        return {};
    }
    ~SmallDisk() {
        if (!m_mounted.empty()) ::umount2(m_mounted.c_str(), MNT_DETACH);
        if (m_limited) ::setrlimit(RLIMIT_FSIZE, &m_limit);
    }

private:
    std::string m_mounted;
    rlimit m_limit{};
    bool m_limited = false;
};

// A disk that fills during a list or digest download: the run goes on to its end, and every page
// left on the disk is whole (its head, its closing tags, no zeros) and parses; a page that could
// not be begun is not left behind.
class FullDiskDownloads : public Downloads, public ::testing::WithParamInterface<Walk> {};

TEST_P(FullDiskDownloads, LeaveOnlyWholePages) {
    Session s;
    const bool digest = GetParam() == Walk::Digest;
    if (!s.Open({"--walk", digest ? "digest" : "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    {
        SmallDisk disk;
        const std::string why = disk.Make(m_dir, 24);
        if (!why.empty()) GTEST_SKIP() << "no small disk: " << why;
        if (digest) {
            CDLDigestDlg dlg(s.view.get());
            dlg.show();
            dlg.m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
            dlg.m_start->click();
            ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000)) << dlg.m_status->text().toStdString();
        } else {
            CDLListDlg dlg(s.view.get());
            dlg.show();
            dlg.m_destination->setText(QString::fromStdString(m_dir + "index.htm"));
            dlg.m_startNumber->setText("1");
            dlg.m_endNumber->setText("12");
            dlg.m_start->click();
            ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000)) << dlg.m_currentNumber->text().toStdString();
        }
        m_pages.clear();
        for (const QString& name : QDir(QString::fromStdString(m_dir)).entryList(QDir::Files))
            m_pages[name.toStdString()] = ReadFile(m_dir + name.toStdString());
    }
    std::size_t total = 0;
    for (const auto& [name, page] : m_pages) {
        total += page.size();
        EXPECT_TRUE(page.starts_with("<HTML><HEAD><title>") && page.ends_with(CHTMLConvert::kClosingTags)) << name;
        EXPECT_EQ(page.find('\0'), std::string::npos) << name;
        const std::string copy = m_dir + "check-" + name;
        std::ofstream(copy, std::ios::binary) << page;
        const std::string errors = HtmlErrors(copy);
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << name << "\n" << errors;
    }
    EXPECT_TRUE(m_pages.count("index.htm"));
    std::printf("%zu pages, %zu bytes on the small disk\n", m_pages.size(), total);
}

INSTANTIATE_TEST_SUITE_P(Table, FullDiskDownloads, ::testing::Values(Walk::List, Walk::Digest),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param == Walk::List ? "List" : "Digest"); });

// The connection cut in the middle of a download (the host closes after so many bytes, in the
// middle of a write): the download says so and ends, its pages closed and whole, the session's
// pending-reply flags are dropped, no resume record is offered (it would read the article under
// way as done), and the session is no longer marked as downloading.
struct CutCase {
    const char* name;
    Walk walk;
    const char* cutAfter;
};

class CutDownloads : public Downloads, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutDownloads, EndWithAMessageAndWholePages) {
    const CutCase& c = GetParam();
    Session s;
    if (!s.Open({"--walk", c.walk == Walk::Digest ? "digest" : "list", "--cut-after", c.cutAfter}))
        GTEST_SKIP() << "the test BBS host cannot start";
    const std::string index = m_dir + "index.htm";
    m_nextPath = m_dir + "run.record";
    const QString lost = QStringLiteral("与站点的连接已断开，下载已停止。");
    if (c.walk == Walk::Article) {
        SetIniKey("DownloadWithHTML", 1);
        s.Keys("2\n");
        ASSERT_TRUE(s.CursorOnRow(4));
        CDLArticleDlg dlg(s.view.get());
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000)) << dlg.m_download.m_plainText.size();
        EXPECT_FALSE(dlg.m_download.m_plainText.empty()) << "what came before the cut is kept";
        EXPECT_TRUE(dlg.m_save->isEnabled());
        m_nextPath = index;
        dlg.OnSave();   // as HTML: the page written so far
        dlg.reject();
    } else if (c.walk == Walk::List) {
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(index));
        dlg.m_startNumber->setText("1");
        dlg.m_start->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000)) << dlg.m_currentNumber->text().toStdString();
    } else {
        CDLDigestDlg dlg(s.view.get());
        dlg.show();
        dlg.m_destination->setText(QString::fromStdString(index));
        dlg.m_start->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000)) << dlg.m_status->text().toStdString();
    }
    EXPECT_EQ(m_questions, QStringList{lost});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir + "run.record"))) << "no record of a cut run";
    EXPECT_FALSE(s.view->m_connected);
    EXPECT_EQ(s.view->m_replyPending, 0);
    EXPECT_EQ(s.view->m_awaitingData, 0);
    EXPECT_EQ(s.view->m_downloadRunning, 0);
    const QStringList pages = QDir(QString::fromStdString(m_dir)).entryList({"*.htm"}, QDir::Files);
    EXPECT_FALSE(pages.isEmpty());
    for (const QString& name : pages) {
        const std::string page = ReadFile(m_dir + name.toStdString());
        EXPECT_TRUE(page.ends_with(CHTMLConvert::kClosingTags)) << name.toStdString();
        const std::string errors = HtmlErrors(m_dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << name.toStdString() << "\n" << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CutDownloads,
    ::testing::Values(CutCase{"Article", Walk::Article, "7000"}, CutCase{"List", Walk::List, "16000"},
                      CutCase{"Digest", Walk::Digest, "12000"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Hostile and truncated resume records through the dialogs' resume button: each is refused with
// its message, sends nothing to the host, and leaves every file it names as it was (a record
// may name any file: the settings, a folder's own files). A FIFO chosen as the record is read
// as nothing, never waited on.
struct RecordCase {
    const char* name;
    Walk walk;
    std::function<std::string(const std::string& dir, const std::string& foreign)> record;
    const char* message;
};

class HostileRecords : public Downloads, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(HostileRecords, AreRefusedAndTouchNothing) {
    const RecordCase& c = GetParam();
    Session s;
    if (!s.Open({"--walk", c.walk == Walk::Digest ? "digest" : "list"})) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string foreign = m_dir + "Vexal.ini";
    const std::string foreignBytes = "[Setup]\r\nReplyStr=away\r\n";
    std::ofstream(foreign, std::ios::binary) << foreignBytes;
    m_nextPath = m_dir + "run.record";
    const std::string bytes = c.record(m_dir, foreign);
    if (bytes == "FIFO")
        ASSERT_EQ(::mkfifo(m_nextPath.c_str(), 0600), 0);
    else
        std::ofstream(m_nextPath, std::ios::binary) << bytes;
    const std::int64_t sentBefore = s.view->m_bytesSent;
    if (c.walk == Walk::Digest) {
        CDLDigestDlg dlg(s.view.get());
        dlg.show();
        dlg.m_resume->click();
    } else {
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_resume->click();
    }
    Pump(500);
    EXPECT_EQ(m_questions.join("|").toStdString(), c.message);
    EXPECT_EQ(s.view->m_bytesSent, sentBefore) << "nothing sent";
    EXPECT_EQ(ReadFile(foreign), foreignBytes);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir + "1.htm")));
}

std::string ListRecord(const std::string& indexPath, std::uint32_t end) {
    ListResumeRecord r;
    r.indexPath = indexPath;
    r.indexEndOffset = end;
    return r.ToBytes();
}

std::string DigestRecord(const std::string& folder, const std::string& indexPath, const std::vector<std::string>& parents) {
    DigestResumeRecord r;
    r.row0 = "row";
    r.folder = folder;
    r.indexPath = indexPath;
    r.depth = int(parents.size());
    r.parentPaths = parents;
    r.numbers.assign(parents.size(), 1);
    r.parentEnds.assign(parents.size(), 0);
    return r.ToBytes();
}

const char* const kCannotOpenPage = "不能打开已下载的页面";
const char* const kCannotOpenTarget = "不能打开目标文件！";

INSTANTIATE_TEST_SUITE_P(Table, HostileRecords,
    ::testing::Values(
        RecordCase{"ListTruncated", Walk::List,
                   [](const std::string& d, const std::string&) { return ListRecord(d + "index.htm", 0).substr(0, 547); },
                   "断点文件不完整"},
        RecordCase{"ListNamingAForeignFile", Walk::List,
                   [](const std::string&, const std::string& f) { return ListRecord(f, 0); }, kCannotOpenPage},
        RecordCase{"ListAtAForeignFilesEnd", Walk::List,
                   [](const std::string&, const std::string& f) { return ListRecord(f, 20); }, kCannotOpenPage},
        RecordCase{"ListFromAFifo", Walk::List, [](const std::string&, const std::string&) { return std::string("FIFO"); },
                   "断点文件不完整"},
        RecordCase{"DigestTruncated", Walk::Digest,
                   [](const std::string& d, const std::string&) { return DigestRecord(d, d + "index.htm", {}).substr(1); },
                   "断点文件损坏"},
        RecordCase{"DigestIndexIsAForeignFile", Walk::Digest,
                   [](const std::string& d, const std::string& f) { return DigestRecord(d, f, {}); }, kCannotOpenTarget},
        RecordCase{"DigestParentIsAForeignFile", Walk::Digest,
                   [](const std::string& d, const std::string& f) { return DigestRecord(d, f, {f}); }, kCannotOpenPage}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

}  // namespace
