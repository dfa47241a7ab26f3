// The downloads against the scripted test BBS host through the real dialogs on a real session
// view: what the tests of the downloads share (the session on the host, the fixture with its
// scripted file dialogs and questions, the page check).
#pragma once

#include "bbs/download/DownloadDialogs.h"
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/term/VexalSession.h"
#include "session/view/VexalView.h"

#include "../view/BbsHostSession.h"
#include "tests/lib/ScreenDump.h"
#include "tests/lib/WholeFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// html5lib's complaints about a page, less the two the page format always gives (no doctype,
// and the closing "</span>" written after every append whether a span is open or not); and any
// element or attribute the converter never writes, which only host text let loose could make
// (a script, an event handler, a "javascript:" link).
std::string HtmlErrors(const std::string& path) {
    QProcess p;
    // Debian's interpreter carries Debian's html5lib, whichever python3 comes first on the path.
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
            {"-c", R"(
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
)",
             QString::fromStdString(path)});
    // A check that could not run is a complaint too.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "the check failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// What the walks of the test host hold ("articles" or "digest"), as its --walk-expect prints it.
inline QJsonObject Expectation(const char* what, const QStringList& walk = {}) {
    QProcess p;
    p.start("python3", QStringList{BbsHost::Script(), "--walk-expect", what} + walk);
    p.waitForFinished(20000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline std::vector<std::string> Lines(const std::string& text) {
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

// The lines of article n as the host served them (GBK).
inline std::vector<std::string> ExpectedLines(const QJsonObject& articles, int n) {
    std::vector<std::string> out;
    for (const auto& v : articles[QString::number(n)].toObject()["lines"].toArray())
        out.push_back(Utf8ToGbk(v.toString().toStdString()));
    return out;
}

// A line of default colours as a page holds it.
inline std::string LineProbe(const std::string& line) {
    QString cell = GbkToQString(HtmlEscape(line));
    return QStringToGbk(cell.replace(" ", "&nbsp;")) + "<br>";
}

inline void SetIniKey(const char* key, int value) {
    WriteIniInt("Setup", key, value, OptionsFilePath());
}

struct Session {
    BbsHost host;
    std::unique_ptr<CVexalView> view;

    bool Open(const QStringList& extra, const QString& kind = "firebird",
              int siteKind = SiteFireBird) {
        if (!host.Start(kind, extra)) return false;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), siteKind);
        SetFieldText(site.m_name, "walk");
        view = std::make_unique<CVexalView>(site);
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor([this] { return view->PageState() == PageList; }, 15000);
    }
    void Keys(const std::string& keys) {
        view->Session().CVexalSock::Send(keys.data(), int(keys.size()), 0);
    }
    // Every byte the client sent (keys, telnet answers) has reached the host, the host is done
    // with all of them (one read may hold several keys, each drawing a screen), and the view has
    // taken in what it drew last: it is on a list exactly when the host is.
    bool Answered() const {
        std::size_t received = 0;
        bool handled = false, hostOnList = false;
        for (const BbsHost::Event& e : host.Events()) {
            if (e.name == "telnet") {
                received += e.payload.size();
            } else if (e.name == "recv") {
                received += e.payload.size();
                handled = false;
            } else if (e.name == "handled") {
                handled = true;
            } else if (e.name == "screen") {
                hostOnList = e.payload.rfind("walk_list", 0) == 0;
            }
        }
        const CVexalSession& session = view->Session();
        return static_cast<std::int64_t>(received) >= session.m_bytesSent && handled &&
               session.m_recvQueue.empty() && session.m_emu.IsReady() &&
               view->PageState() != PageNone && (view->PageState() == PageList) == hostOnList;
    }
    std::string Dump() const { return ScreenDump(*view); }
    bool CursorOnRow(int row) {
        return WaitFor(
            [&] {
                return view->Session().m_emu.CursorRow() == row && view->PageState() == PageList;
            },
            5000);
    }
};

// Shows the list dialog and starts its walk from article 1 into index (to last, when given).
inline void StartListWalk(CDLListDlg& dlg, const std::string& index, int last = 0) {
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(index));
    dlg.m_startNumber->setText("1");
    if (last > 0) dlg.m_endNumber->setText(QString::number(last));
    dlg.m_start->click();
}

// Holds a walk where a test needs it, however fast the walk moves on: as soon as a chunk the
// session parsed leaves at() holding (the screen shows the page the test waits for), the walk's
// busy guard is set, as an open question sets it, before the walk looks at that page; nothing
// more is judged until Release(). The dialog must outlive the hold's use.
template <class Dialog>
class WalkHold {
public:
    WalkHold(Dialog& dlg, CVexalView& view, const std::function<bool()>& at) : m_dlg(dlg) {
        QObject::connect(&view.Session(), &CVexalSession::chunkFed, &dlg, [this, at] {
            if (m_held || m_released || !at()) return;
            m_held = true;
            m_dlg.m_download.m_busy = 1;
        });
    }
    bool Held() const { return m_held; }
    void Release() {
        if (!m_held) return;
        m_held = false;
        m_released = true;
        m_dlg.m_download.m_busy = 0;
        m_dlg.m_download.m_run.RestartClock();  // the wait counts from the release
    }

private:
    Dialog& m_dlg;
    bool m_held = false, m_released = false;
};

// Shows the digest dialog and starts its walk into index.
inline void StartDigestWalk(CDLDigestDlg& dlg, const std::string& index) {
    dlg.show();
    dlg.m_destination->setText(QString::fromStdString(index));
    dlg.m_start->click();
}

// The digest pages written match the host's tree: one page per entry and the index, the
// empty directories say so, and every page parses.
inline void ExpectDigestSet(const std::string& dir) {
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
        const std::string html = ReadWholeFile(dir + name.toStdString() + ".htm");
        EXPECT_EQ(html.find(empty) != std::string::npos,
                  node["children"].isDouble() && node["children"].toInt() == 0)
            << name.toStdString();
        for (int i = 1; node["children"].isDouble() && i <= node["children"].toInt(); ++i) {
            const std::string link =
                "<a href=\"" + name.toStdString() + "-" + std::to_string(i) + ".htm\">";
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

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = QDir::tempPath().toStdString() + "/vexal-dl-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        QDir().mkpath(QString::fromStdString(m_dir));
        g_options.DownTimeout = 20;
        g_options.AskDlg = 3;
        DownloadFileDialogs::s_hook = [this](bool, const QString&, const QString&) {
            return QString::fromStdString(m_nextPath);
        };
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
};

}  // namespace
