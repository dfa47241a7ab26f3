// Writing on the real servers through the program's own dialogs: two posts of several
// paragraphs with colours typed in the article editor and published in one session, and the
// same text pasted on the board's list as a post, each compared line by line, colours and all,
// with the file the server wrote; the board search by author and by title, forwards and
// backwards, with the cursor checked against the articles the content or the posts put there;
// the batch sender typing into the board.
#include "tests/realsites/RealSite.h"

#include "session/page/ViewStatus.h"
#include "bbs/write/BatDlg.h"
#include "bbs/write/BoardCommands.h"
#include "bbs/write/EditDlg.h"
#include "bbs/write/BoardSearchWalk.h"
#include "bbs/write/NewPostTyper.h"
#include "bbs/write/PostDlg.h"
#include "bbs/write/SearchDlg.h"
#include "session/core/Options.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <set>

namespace {

using realsite::Session;

// The options a user has by default, but for the keep-alive bytes and the re-flow of long
// lines (which makes paragraphs of lines by design): the text goes to the server as typed.
struct WritingOptions {
    VexalOptions saved = g_options;
    WritingOptions() {
        g_options.PopEditDlgWhenEdit = true;
        g_options.AutoSaveEdit = false;
        g_options.AntiIdle = false;
        g_options.AutoWarp = false;
        CVexalView::s_createEditDlg = CreateEditDlg;
        InstallPastedPostTyper();
    }
    ~WritingOptions() {
        CVexalView::s_createEditDlg = nullptr;
        CVexalView::s_typeMaplePost = nullptr;
        g_options = saved;
    }
};

// Each test logs in as an account of its own: a session just closed may linger on the
// server a moment, and PttBBS then asks the next log-in of that account about it and draws its
// log-in page again.
constexpr int kPoster = 0, kSearcher = 1, kBatchUser = 2, kPaster = 3;

class Writing : public ::testing::TestWithParam<std::string> {
protected:
    WritingOptions options;
};

// The folder a server keeps a board's files in, relative to its home.
QString BoardFolder(const std::string& site, const std::string& board) {
    const QString name = QString::fromStdString(board);
    if (site == "kbs") return "boards/" + name;
    if (site == "ptt") return "boards/" + name.left(1) + "/" + name;
    return "brd/" + name;
}

// Every article file under a board's folder (the index and other dot files left out).
std::set<QString> BoardFiles(const std::string& site, const std::string& board) {
    const QString home = realsite::Server(site)["home"].toString();
    const QString folder = home + "/" + BoardFolder(site, board);
    std::set<QString> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().startsWith('.')) files.insert(path.mid(home.size() + 1));
    }
    return files;
}

// The one file that is in `after` and not in `before`, or empty.
std::string NewFile(const std::set<QString>& before, const std::set<QString>& after) {
    std::vector<QString> added;
    for (const QString& f : after)
        if (!before.count(f)) added.push_back(f);
    return added.size() == 1 ? added.front().toStdString() : std::string();
}

// A stored post split as the server wrote it: its header (up to the first empty line) and
// its body (up to the signature separator "--"), trailing empty lines dropped.
struct StoredPost {
    std::vector<std::string> header, body;
};

StoredPost SplitPost(const std::vector<std::string>& lines) {
    StoredPost post;
    std::size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i) post.header.push_back(lines[i]);
    std::size_t end = lines.size();
    for (std::size_t j = lines.size(); j-- > i;)
        if (lines[j] == "--") {
            end = j;
            break;
        }
    for (++i; i < end; ++i) post.body.push_back(lines[i]);
    while (!post.body.empty() && post.body.back().empty()) post.body.pop_back();
    return post;
}

CEditDlg* Editor(Session& s) { return qobject_cast<CEditDlg*>(s.view->EditDlg()); }

// The keys that answer the server's own question after the editor's save key: post it.
void AnswerSaveQuestion(Session& s) {
    if (s.site == "kbs") {
        s.Keys("s" + s.Enter());
        return;
    }
    ASSERT_TRUE(s.WaitScreen(s.site == "ptt" ? "确定要储存档案吗" : "存档", 15000)) << s.Dump();
    s.Keys("s" + s.Enter());
}

// Back on the board's list, with Enter for each "press any key" page on the way.
bool BackToList(Session& s) {
    const auto onList = [&] {
        return s.view->PageState() == PageList &&
               s.view->Session().m_status.SubState() == SubBoardArticles;
    };
    const auto anyKey = [&] { return s.ScreenHas("任意键") || s.ScreenHas("任何键"); };
    for (int pages = 0; pages < 3; ++pages) {
        if (!WaitFor([&] { return onList() || anyKey(); }, 10000)) return false;
        if (onList()) return true;
        s.Keys(s.Enter());
        if (!WaitFor([&] { return !anyKey(); }, 10000)) return false;
    }
    return WaitFor(onList, 10000);
}

// The article: paragraphs with empty lines between them, Chinese and ASCII, one line longer
// than the screen is wide.
const char* const kPostLines[] = {
    "P1-L1 第一段 first paragraph, 山上有木 and ASCII",
    "P1-L2 水中有石 second line of the first paragraph",
    "",
    "P2-L1 第二段 second paragraph 日出月落",
    "P2-L2 天大地大 人山人海 end of the second",
    "",
    "",
    "P3-L1 after two empty lines: 1234567890",
    "P3-L2 a long line 山上有木 水中有石 日出月落 天大地大 人山人海 ABCDEFGHIJ "
    "KLMNOPQRST UVWXYZ 0123456789 end",
    "P3-L3 last line 最后",
};

// The board's article list of the post board, and the files the server holds for it then.
bool ToPostBoard(Session& s, std::set<QString>& files) {
    if (!s.ToBoard(realsite::PostBoard())) return false;
    const bool onList = WaitFor(
        [&] {
            return s.view->PageState() == PageList &&
                   s.view->Session().m_status.SubState() == SubBoardArticles;
        },
        10000);
    files = BoardFiles(s.site, realsite::PostBoard());
    return onList;
}

// DreamBBS ends a post's last line with a colour reset of its own.
void DropClosingReset(std::vector<std::string>& body) {
    static const std::string reset = "\x1b[m";
    if (body.empty() || body.back().size() < reset.size() ||
        body.back().compare(body.back().size() - reset.size(), reset.size(), reset) != 0)
        return;
    body.back().resize(body.back().size() - reset.size());
    while (!body.empty() && body.back().empty()) body.pop_back();
}

// The post the site stored after a save (the one file that came after `before`): its title
// in the header and its body the lines written (UTF-8), each colour sequence as it was written.
void ExpectStored(Session& s, const std::set<QString>& before, const std::string& title,
                  const std::vector<std::string>& written) {
    const std::string& site = s.site;
    // The server writes the file in more than one go; the signature separator comes last.
    std::string file;
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor(
        [&] {
            file = NewFile(before, BoardFiles(site, realsite::PostBoard()));
            lines = file.empty() ? lines : realsite::TextLines(realsite::ServerText(site, file));
            return std::find(lines.begin(), lines.end(), "--") != lines.end();
        },
        20000))
        << s.Dump();
    // The site's own steps after the save end on the board's list (PttBBS asks for a key
    // first): a session left half-way would offer the next log-in to recover the post.
    ASSERT_TRUE(BackToList(s)) << s.Dump();
    const StoredPost post = SplitPost(lines);
    bool titled = false;
    for (const std::string& line : post.header)
        titled |=
            realsite::WithoutColours(line).find(realsite::Shown(site, title)) != std::string::npos;
    std::string header;
    for (const std::string& line : post.header) header += GbkToUtf8(line) + "\n";
    EXPECT_TRUE(titled) << header;
    std::vector<std::string> wanted, body = post.body;
    for (const std::string& line : written) wanted.push_back(realsite::Shown(site, line));
    if (site == "dream") DropClosingReset(body);
    std::string stored;
    for (const std::string& line : post.body) stored += GbkToUtf8(line) + "\n";
    EXPECT_EQ(body, wanted) << file << ":\n" << stored;
}

// The article with colours: runs inside a line, from its start, to its end, and two in a row.
std::vector<std::string> ColourPostLines() {
    std::vector<std::string> lines(std::begin(kPostLines), std::end(kPostLines));
    lines.insert(lines.end(),
                 {
                     "",
                     "P4-L1 \x1b[1;32m山上有木\x1b[m and \x1b[33;44m日出月落\x1b[m end",
                     "\x1b[1;31mP4-L2 a red line from its start\x1b[m",
                     "P4-L3 \x1b[36m\x1b[1mtwo in a row to the end 人山人海",
                     "\x1b[mP4-L4 last line",
                 });
    return lines;
}

QString PostText(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    return text.join('\n');
}

// The post command on the board's list with a title, the article editor's text and its
// publish, and the site's question about the save.
void PostFromEditor(Session& s, const std::string& title, const std::vector<std::string>& lines) {
    bool filled = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<CPostDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->TitleEdit()->setText(QString::fromUtf8(title.c_str()));
        filled = true;
        dialog->accept();
    });
    PostArticle(*s.view, nullptr);
    ASSERT_TRUE(filled);
    ASSERT_TRUE(WaitFor(
        [&] { return s.view->PageState() == PageEditor && Editor(s) && Editor(s)->isVisible(); },
        15000))
        << s.Dump();
    Editor(s)->Edit()->setPlainText(PostText(lines));
    PostArticle(*s.view, nullptr);  // the editor publishes: its text, then the save key
    AnswerSaveQuestion(s);
}

// The list row under the cursor (marked ">"), or empty.
std::string RowAtCursor(Session& s) {
    for (int row = 1; row + 1 < s.view->Session().m_termHeight; ++row) {
        const std::string text = s.view->Session().m_emu.GetRowText(row);
        if (!text.empty() && text[0] == '>') return text;
    }
    return {};
}

// The board search for a piece of the title, waited on until the cursor rests on a row that
// holds `landing`.
bool SearchTitle(Session& s, CSearchDlg& dialog, const std::string& piece, bool forward,
                 const std::string& landing) {
    dialog.AuthorEdit()->clear();
    dialog.TitleEdit()->setText(QString::fromUtf8(piece.c_str()));
    dialog.SendBoardSearch(forward);
    return WaitFor(
        [&] {
            return RowAtCursor(s).find(realsite::Shown(s.site, landing)) != std::string::npos &&
                   !s.view->Session().m_replyPending && !CBoardSearchWalk::Running(*s.view) &&
                   s.view->PageState() == PageList;
        },
        10000);
}

// Two posts with colours in one session, each stored as written, and the board search still
// at work after them.
TEST_P(Writing, TwoColourPostsOfOneSessionAreStoredAsWritten) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, kPoster)) << s.Dump();
    std::set<QString> before;
    ASSERT_TRUE(ToPostBoard(s, before)) << s.Dump();

    const std::string titles[] = {"Vx 发文 彩色一 " + site, "Vx 发文 彩色二 " + site};
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        ASSERT_NO_FATAL_FAILURE(PostFromEditor(s, title, ColourPostLines()));
        ASSERT_NO_FATAL_FAILURE(ExpectStored(s, before, title, ColourPostLines()));
        before = BoardFiles(site, realsite::PostBoard());
    }
    // The cursor stays on the board's first article, before the posts.
    CSearchDlg dialog(s.view.get());
    EXPECT_TRUE(SearchTitle(s, dialog, "彩色一", true, titles[0])) << s.Dump();
    EXPECT_TRUE(SearchTitle(s, dialog, "彩色二", true, titles[1])) << s.Dump();
    EXPECT_TRUE(SearchTitle(s, dialog, "彩色一", false, titles[0])) << s.Dump();
}

// A text of three lines or more pasted (with its colours) on the article list is a new post:
// its first line the title, the rest its body. A Maple site asks its questions in an order of its own and then
// asks about the save, as after the editor's publish; a KBS site takes the paste's own answers.
TEST_P(Writing, ATextPastedOnTheArticleListIsPostedLineByLine) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, kPaster)) << s.Dump();
    std::set<QString> before;
    ASSERT_TRUE(ToPostBoard(s, before)) << s.Dump();

    const std::string title = "Vx 贴文 测试 " + site;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(title.c_str()) + '\n' +
                                          PostText(ColourPostLines()));
    s.view->PasteFromClipboard(true);
    if (site != "kbs") {
        ASSERT_TRUE(s.WaitState(PageEditor)) << s.Dump();
        // The paste is the post's text: the article editor stays away.
        EXPECT_FALSE(Editor(s) && Editor(s)->isVisible());
        AnswerSaveQuestion(s);
    }
    ExpectStored(s, before, title, ColourPostLines());
}

// The article under the list's cursor (the row marked ">"), read from its title ("Walk NN
// ..."): 0 when none.
int ArticleAtCursor(Session& s) {
    const std::string text = RowAtCursor(s);
    const std::size_t at = text.find("Walk ");
    if (at == std::string::npos || at + 7 > text.size()) return 0;
    return std::atoi(text.substr(at + 5, 2).c_str());
}

// The board's article list with the cursor moved to article n by the arrow keys (a number
// typed to jump would leave a PttBBS list without its key help, which the page needs to read
// as a list).
bool ToArticle(Session& s, int n) {
    const int at = ArticleAtCursor(s);
    if (at == 0) return false;
    std::string keys;
    for (int i = at; i != n; i += n > at ? 1 : -1) keys += n > at ? "\x1b[B" : "\x1b[A";
    s.Keys(keys);
    return WaitFor([&] { return ArticleAtCursor(s) == n && s.view->PageState() == PageList; },
                   10000);
}

// The content's authors take turns over the articles, and every fifth title from the third
// holds the same word.
std::string AuthorOf(int n) {
    return realsite::Account((n - 1) % 3)["id"].toString().toStdString();
}
constexpr const char* kTitleWord = "天大地大";  // in the titles of articles 3, 8, 13, ...

TEST_P(Writing, TheBoardSearchMovesTheCursorByAuthorAndByTitle) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, kSearcher)) << s.Dump();
    ASSERT_TRUE(s.ToBoard(realsite::Board())) << s.Dump();
    ASSERT_TRUE(WaitFor(
        [&] {
            return s.view->PageState() == PageList &&
                   s.view->Session().m_status.SubState() == SubBoardArticles;
        },
        10000))
        << s.Dump();
    CSearchDlg dialog(s.view.get());
    struct Step {
        const char* author;
        const char* title;
        bool forward;
        int from, to;
    } steps[] = {
        // clang-format off
        {"alice01", "", true, 2, 4},
        {"alice01", "", true, 4, 7},
        {"alice01", "", false, 7, 4},
        {"bob02", "", true, 20, 23},
        {"carol03", "", true, 30, 30},  // none further: the cursor stays
        {"carol03", "", false, 32, 30},
        {"", kTitleWord, true, 1, 3},
        {"", kTitleWord, true, 3, 8},
        {"", kTitleWord, false, 8, 3},
        {"", kTitleWord, false, 2, 2},  // none before
        {"", kTitleWord, false, 32, 28},
        {"", "Walk 32", true, 1, 32},   // pages away
        {"", "Walk 01", false, 32, 1},
        // clang-format on
    };
    for (const Step& step : steps) {
        if (*step.author) {
            ASSERT_EQ(AuthorOf(step.to), step.author);
        }
        if (ArticleAtCursor(s) != step.from) {
            ASSERT_TRUE(ToArticle(s, step.from)) << s.Dump();
        }
        dialog.AuthorEdit()->setText(QString::fromUtf8(step.author));
        dialog.TitleEdit()->setText(QString::fromUtf8(step.title));
        dialog.SendBoardSearch(step.forward);
        const bool landed = WaitFor(
            [&] {
                return ArticleAtCursor(s) == step.to && !s.view->Session().m_replyPending &&
                       !CBoardSearchWalk::Running(*s.view) && s.view->PageState() == PageList;
            },
            10000);
        EXPECT_TRUE(landed) << (step.forward ? "next " : "previous ") << step.author << step.title
                            << " from " << step.from << ": wanted " << step.to << "\n"
                            << s.Dump();
        if (!landed) break;
    }
}

// Same-topic reading on PttBBS lists the articles of the title under the cursor, as the
// site's own "S" does (its Ctrl-T only tags them); the other servers keep their keys.
TEST_P(Writing, SameTopicReadingOnPttListsTheTitlesArticles) {
    const std::string route = GetParam();
    if (realsite::SiteOf(route) != "ptt") GTEST_SKIP() << "the key is PttBBS's own";
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, kSearcher)) << s.Dump();
    ASSERT_TRUE(s.ToBoard(realsite::Board())) << s.Dump();
    ASSERT_TRUE(ToArticle(s, 5)) << s.Dump();
    RunBoardCommand(*s.view, kCmdSameTopic);
    EXPECT_TRUE(s.WaitScreen("系列《" + realsite::Board() + "》")) << s.Dump();
    EXPECT_TRUE(s.ScreenHas("Walk 05") && !s.ScreenHas("Walk 04")) << s.Dump();
}

// The batch sender types "%B" and Enter for nCount 1 to 3 with B = 3 x nCount + 1: the
// site's list takes each number as a jump, so its cursor goes to articles 4, 7 and 10.
TEST_P(Writing, TheBatchSenderTypesItsTemplateForEachCount) {
    const std::string route = GetParam(), site = realsite::SiteOf(route);
    REALSITE_OR_SKIP(route);
    Session s;
    ASSERT_TRUE(s.Open(route, kBatchUser)) << s.Dump();
    ASSERT_TRUE(s.ToBoard(realsite::Board())) << s.Dump();
    ASSERT_TRUE(WaitFor([&] { return ArticleAtCursor(s) != 0; }, 10000)) << s.Dump();
    CBatDlg dialog(s.view.get());
    dialog.m_template->setText("%B\\n");
    dialog.m_period->setText("100");
    dialog.m_start->setText("1");
    dialog.m_end->setText("3");
    dialog.m_letters->setCurrentIndex(0);  // B
    dialog.m_k->setText("3");
    dialog.m_b->setText("1");
    dialog.SetVariable();
    // Where the site's cursor went, one entry per move.
    std::vector<int> visited;
    const auto note = [&] {
        const int at = ArticleAtCursor(s);
        if (at != 0 && (visited.empty() || visited.back() != at)) visited.push_back(at);
        return at;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, note);
    watch.start(10);
    QTimer::singleShot(0, &dialog, [&] { dialog.m_startButton->click(); });
    QTimer::singleShot(30000, &dialog, [&] { dialog.reject(); });  // a bound, should it hang
    dialog.exec();
    EXPECT_EQ(dialog.m_progress->value(), 100);
    ASSERT_TRUE(WaitFor([&] { return note() == 10; }, 10000)) << s.Dump();
    watch.stop();
    // From where it stood, the cursor went to each article in turn and nowhere else.
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(std::vector<int>(visited.begin() + 1, visited.end()), (std::vector<int>{4, 7, 10}))
        << "first at " << visited.front() << "\n"
        << s.Dump();
}

INSTANTIATE_TEST_SUITE_P(Sites, Writing, realsite::Routes(),
                         [](const auto& info) { return info.param; });

}  // namespace
