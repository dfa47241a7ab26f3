// Hostile hosts, disks and records against the downloads, through the real dialogs on a real
// session view: hostile pages, a disk that fills, the connection cut in the middle, and resume
// records that name files not their own.
#include "tests/downloads/DownloadsLive.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

namespace {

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
        s.Keys("2\n");  // five pages, with the 10,000-character lines
        ASSERT_TRUE(s.CursorOnRow(4));
        CDLArticleDlg dlg(s.view.get());
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000))
            << dlg.m_download.m_plainText.size();
        m_nextPath = index;
        dlg.OnSave();
        dlg.reject();
        break;
    }
    case Walk::List: {
        CDLListDlg dlg(s.view.get());
        StartListWalk(dlg, index, 6);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
            << dlg.m_currentNumber->text().toStdString();
        break;
    }
    case Walk::Digest: {
        CDLDigestDlg dlg(s.view.get());
        StartDigestWalk(dlg, index);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
            << dlg.m_status->text().toStdString();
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
        const std::string page = ReadWholeFile(m_dir + name.toStdString());
        EXPECT_TRUE(page.ends_with(CHTMLConvert::kClosingTags)) << name.toStdString();
        EXPECT_EQ(page.find('\0'), std::string::npos) << name.toStdString();
        const std::string errors = HtmlErrors(m_dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n")
            << c.name << " " << name.toStdString() << "\n"
            << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileDownloads,
    ::testing::Values(HostileCase{"Article", Walk::Article, {"--walk", "list", "--walk-hostile"}},
                      HostileCase{"List", Walk::List, {"--walk", "list", "--walk-hostile"}},
                      HostileCase{"Digest", Walk::Digest, {"--walk", "digest", "--walk-hostile"}},
                      HostileCase{"EndlessList",
                                  Walk::EndlessList,
                                  {"--walk", "list", "--walk-hostile", "--walk-count", "1000000"}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A small disk for the pages: a tmpfs of its own over the folder when the test may mount one (in
// a mount namespace of this thread, private, so nothing reaches the machine's mounts), else a
// limit on the size of every file the process writes. Undone when it goes.
class SmallDisk {
public:
    // Empty when made, else why not.
    std::string Make(const std::string& dir, int kilobytes) {
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("vexal-small-disk", dir.c_str(), "tmpfs", 0, size.c_str()) == 0) {
            m_mounted = dir;
            std::printf("a tmpfs of %d KB\n", kilobytes);
            return {};
        }
        if (::getrlimit(RLIMIT_FSIZE, &m_limit) != 0)
            return "neither a tmpfs nor a file size limit";
        // Per file: a third of the disk, which the page of a five-page article outgrows.
        const rlimit small{rlim_t(kilobytes) * 1024 / 3, m_limit.rlim_max};
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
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

// The pages a page links to, in order.
std::vector<std::string> LinksOf(const std::string& page) {
    std::vector<std::string> links;
    const std::string open = "<a href=\"";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        links.push_back(page.substr(start, page.find('"', start) - start));
    }
    return links;
}

// The page that lists a page: "3-12.htm" for "3-12-5.htm", the index for "5.htm".
std::string ParentOf(const std::string& name) {
    const std::size_t dash = name.rfind('-');
    return dash == std::string::npos ? "index.htm" : name.substr(0, dash) + ".htm";
}

// A disk that fills during a list or digest download: the run stops and says why, once. Every
// page left on the disk is whole (its head, its closing tags, no zeros), parses, and is listed by
// the page above it; every link leads to a page on the disk; an article page the index lists
// holds every line the host served, and a digest article its navigation.
class FullDiskDownloads : public Downloads, public ::testing::WithParamInterface<Walk> {};

TEST_P(FullDiskDownloads, StopWithTheReasonAndListOnlyWholePages) {
    Session s;
    const bool digest = GetParam() == Walk::Digest;
    if (!s.Open({"--walk", digest ? "digest" : "list"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    std::map<std::string, std::string> pages;  // read while the small disk is there
    {
        SmallDisk disk;
        const std::string why = disk.Make(m_dir, 16);
        if (!why.empty()) GTEST_SKIP() << "no small disk: " << why;
        if (digest) {
            CDLDigestDlg dlg(s.view.get());
            StartDigestWalk(dlg, m_dir + "index.htm");
            ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
                << dlg.m_status->text().toStdString();
        } else {
            CDLListDlg dlg(s.view.get());
            StartListWalk(dlg, m_dir + "index.htm", 10);
            ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 120000))
                << dlg.m_currentNumber->text().toStdString();
        }
        for (const QString& name : QDir(QString::fromStdString(m_dir)).entryList(QDir::Files))
            pages[name.toStdString()] = ReadWholeFile(m_dir + name.toStdString());
    }
    EXPECT_EQ(m_questions.size(), 1);
    EXPECT_TRUE(
        !m_questions.isEmpty() &&
        m_questions[0].startsWith(QStringLiteral("无法写入文件 ") + QString::fromStdString(m_dir)))
        << m_questions.join("|").toStdString();
    ASSERT_TRUE(pages.count("index.htm"));
    const QJsonObject expected = Expectation(digest ? "digest" : "articles");
    std::size_t total = 0;
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        total += page.size();
        EXPECT_TRUE(page.starts_with("<HTML><HEAD><title>") &&
                    page.ends_with(CHTMLConvert::kClosingTags));
        EXPECT_EQ(page.find('\0'), std::string::npos);
        const std::string copy = m_dir + "check-" + name;
        std::ofstream(copy, std::ios::binary) << page;
        const std::string errors = HtmlErrors(copy);
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << errors;
        for (const std::string& link : LinksOf(page))
            EXPECT_TRUE(pages.count(link)) << "a link to " << link;
        if (name == "index.htm") continue;
        const std::vector<std::string> above = LinksOf(pages[ParentOf(name)]);
        EXPECT_NE(std::find(above.begin(), above.end(), name), above.end())
            << "not listed by " << ParentOf(name);
        const std::string key = name.substr(0, name.size() - 4);
        if (!digest) {
            for (const std::string& line : ExpectedLines(expected, std::stoi(key))) {
                if (!line.empty()) {
                    EXPECT_NE(page.find(LineProbe(line)), std::string::npos) << line;
                }
            }
        } else if (expected[QString::fromStdString(key)].toObject()["children"].isNull()) {
            EXPECT_TRUE(page.ends_with("</font></P>" + std::string(CHTMLConvert::kClosingTags)))
                << "no navigation";
        }
    }
    EXPECT_LT(pages.size(), digest ? std::size_t(expected.size()) + 1 : 11u)
        << "the disk never filled";
    std::printf("%zu pages, %zu bytes on the small disk\n", pages.size(), total);
}

INSTANTIATE_TEST_SUITE_P(Table, FullDiskDownloads, ::testing::Values(Walk::List, Walk::Digest),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                             return std::string(info.param == Walk::List ? "List" : "Digest");
                         });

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
        ASSERT_TRUE(WaitFor([&] { return dlg.m_download.m_done; }, 60000))
            << dlg.m_download.m_plainText.size();
        EXPECT_FALSE(dlg.m_download.m_plainText.empty()) << "what came before the cut is kept";
        EXPECT_TRUE(dlg.m_save->isEnabled());
        m_nextPath = index;
        dlg.OnSave();  // as HTML: the page written so far
        dlg.reject();
    } else if (c.walk == Walk::List) {
        CDLListDlg dlg(s.view.get());
        StartListWalk(dlg, index);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000))
            << dlg.m_currentNumber->text().toStdString();
    } else {
        CDLDigestDlg dlg(s.view.get());
        StartDigestWalk(dlg, index);
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 60000))
            << dlg.m_status->text().toStdString();
    }
    EXPECT_EQ(m_questions, QStringList{lost});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir + "run.record")))
        << "no record of a cut run";
    EXPECT_FALSE(s.view->Session().m_connected);
    EXPECT_EQ(s.view->Session().m_replyPending, 0);
    EXPECT_EQ(s.view->Session().m_awaitingData, 0);
    EXPECT_FALSE(s.view->DownloadRunning());
    const QStringList pages = QDir(QString::fromStdString(m_dir)).entryList({"*.htm"}, QDir::Files);
    EXPECT_FALSE(pages.isEmpty());
    for (const QString& name : pages) {
        const std::string page = ReadWholeFile(m_dir + name.toStdString());
        EXPECT_TRUE(page.ends_with(CHTMLConvert::kClosingTags)) << name.toStdString();
        const std::string errors = HtmlErrors(m_dir + name.toStdString());
        EXPECT_TRUE(errors.empty() || errors == "SKIP\n") << name.toStdString() << "\n" << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CutDownloads,
                         ::testing::Values(CutCase{"Article", Walk::Article, "7000"},
                                           CutCase{"List", Walk::List, "16000"},
                                           CutCase{"Digest", Walk::Digest, "12000"}),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.name);
                         });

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
    if (!s.Open({"--walk", c.walk == Walk::Digest ? "digest" : "list"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    const std::string foreign = m_dir + "Vexal.ini";
    const std::string foreignBytes = "[Setup]\r\nReplyStr=away\r\n";
    std::ofstream(foreign, std::ios::binary) << foreignBytes;
    m_nextPath = m_dir + "run.record";
    const std::string bytes = c.record(m_dir, foreign);
    if (bytes == "FIFO")
        ASSERT_EQ(::mkfifo(m_nextPath.c_str(), 0600), 0);
    else
        std::ofstream(m_nextPath, std::ios::binary) << bytes;
    const std::int64_t sentBefore = s.view->Session().m_bytesSent;
    if (c.walk == Walk::Digest) {
        CDLDigestDlg dlg(s.view.get());
        dlg.show();
        dlg.m_resume->click();
    } else {
        CDLListDlg dlg(s.view.get());
        dlg.show();
        dlg.m_resume->click();
    }
    WaitFor([&] { return m_questions.join("|").toStdString() == c.message; });
    EXPECT_EQ(m_questions.join("|").toStdString(), c.message);
    EXPECT_EQ(s.view->Session().m_bytesSent, sentBefore) << "nothing sent";
    EXPECT_EQ(ReadWholeFile(foreign), foreignBytes);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir + "1.htm")));
}

std::string ListRecord(const std::string& indexPath, std::uint32_t end) {
    ListResumeRecord r;
    r.indexPath = indexPath;
    r.indexEndOffset = end;
    return r.ToBytes();
}

std::string DigestRecord(const std::string& folder, const std::string& indexPath,
                         const std::vector<std::string>& parents) {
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

INSTANTIATE_TEST_SUITE_P(
    Table, HostileRecords,
    ::testing::Values(
        RecordCase{"ListTruncated", Walk::List,
                   [](const std::string& d, const std::string&) {
                       return ListRecord(d + "index.htm", 0).substr(0, 547);
                   },
                   "断点文件不完整"},
        RecordCase{"ListNamingAForeignFile", Walk::List,
                   [](const std::string&, const std::string& f) { return ListRecord(f, 0); },
                   kCannotOpenPage},
        RecordCase{"ListAtAForeignFilesEnd", Walk::List,
                   [](const std::string&, const std::string& f) { return ListRecord(f, 20); },
                   kCannotOpenPage},
        RecordCase{"ListFromAFifo", Walk::List,
                   [](const std::string&, const std::string&) { return std::string("FIFO"); },
                   "断点文件不完整"},
        RecordCase{"DigestTruncated", Walk::Digest,
                   [](const std::string& d, const std::string&) {
                       return DigestRecord(d, d + "index.htm", {}).substr(1);
                   },
                   "断点文件损坏"},
        RecordCase{
            "DigestIndexIsAForeignFile", Walk::Digest,
            [](const std::string& d, const std::string& f) { return DigestRecord(d, f, {}); },
            kCannotOpenTarget},
        RecordCase{
            "DigestParentIsAForeignFile", Walk::Digest,
            [](const std::string& d, const std::string& f) { return DigestRecord(d, f, {f}); },
            kCannotOpenPage}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

}  // namespace
