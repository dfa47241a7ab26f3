// The real BBS servers of the real-site stage (tests/realsites/realsites.py started them and
// wrote their state): a session view logged in to one of them the way a user's site entry does
// it, the key paths to its pages, and what the server holds, read from its own files.
//
// A test reaches a server by one of two routes: straight ("kbs"), every reply whole half a
// millisecond after the key, or through the server's relay ("kbs_shaped", shaper.py), where
// replies come in pieces and late, as over a real network. The tests are instantiated with
// every route (kRoutes); what a test knows of the server goes by the site (SiteOf).
#pragma once

#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "session/view/VexalView.h"
#include "tests/lib/ScreenDump.h"
#include "tests/view/ViewTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace realsite {

// What realsites.py wrote: the running servers, or why there are none.
inline const QJsonObject& State() {
    static const QJsonObject state = [] {
        QFile f(qEnvironmentVariable("VEXAL_REALSITES_STATE"));
        if (!f.open(QIODevice::ReadOnly)) return QJsonObject{{"skip", "no real-site state file"}};
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return state;
}

inline constexpr const char* kShapedSuffix = "_shaped";

// The site a route leads to, and whether it goes through the relay.
inline bool IsShaped(const std::string& route) {
    const std::string suffix = kShapedSuffix;
    return route.size() > suffix.size() &&
           route.compare(route.size() - suffix.size(), suffix.size(), suffix) == 0;
}
inline std::string SiteOf(const std::string& route) {
    return IsShaped(route) ? route.substr(0, route.size() - std::string(kShapedSuffix).size())
                           : route;
}

// Every route, for the instantiation of a site's tests; each is its own CTest test.
inline auto Routes() {
    return ::testing::Values("kbs", "ptt", "dream", "kbs_shaped", "ptt_shaped", "dream_shaped");
}

// Why the tests of this route cannot run, or empty when its server (and relay) runs.
inline std::string WhyNot(const std::string& route) {
    const std::string site = SiteOf(route);
    const QJsonObject& s = State();
    if (s.contains("skip")) return s["skip"].toString().toStdString();
    if (!s.contains(QString::fromStdString(site)))
        return site + ": " +
               s["errors"]
                   .toObject()[QString::fromStdString(site)]
                   .toString("not started")
                   .toStdString();
    if (IsShaped(route) && !s[QString::fromStdString(site)].toObject().contains("shaped_port"))
        return site + ": no relay";
    return {};
}

#define REALSITE_OR_SKIP(route)                                                                    \
    do {                                                                                           \
        const std::string why = ::realsite::WhyNot(route);                                         \
        if (!why.empty()) GTEST_SKIP() << "real-site stage skipped: " << why;                      \
    } while (0)

inline QJsonObject Server(const std::string& site) {
    return State()[QString::fromStdString(SiteOf(site))].toObject();
}

// The port the program connects to on that route.
inline int PortOf(const std::string& route) {
    return Server(route)[IsShaped(route) ? "shaped_port" : "port"].toInt();
}

inline std::string Board() { return State()["board"].toString().toStdString(); }
inline std::string PostBoard() { return State()["post_board"].toString().toStdString(); }
// Articles whose last page the pager scrolls by two rows only.
inline std::string PagerBoard() { return State()["pager_board"].toString().toStdString(); }

inline QJsonObject Account(int i) { return State()["accounts"].toArray()[i].toObject(); }

// What the content load wrote (per article its board, number and file).
inline QJsonObject Loaded(const std::string& site) {
    QFile f(Server(site)["loaded"].toString());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

inline bool IsBig5(const std::string& site) { return SiteOf(site) != "kbs"; }

// A text as the session's screen shows it: GBK, and simplified where the site sends Big5.
inline std::string Shown(const std::string& site, const std::string& utf8) {
    std::string gbk = Utf8ToGbk(utf8);
    if (IsBig5(site)) ToSimplifiedGb(gbk);
    return gbk;
}

// Bytes of a server file converted like the display, colour sequences and all.
inline std::string ServerText(const std::string& site, const std::string& relPath) {
    QFile f(Server(site)["home"].toString() + "/" + QString::fromStdString(relPath));
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::string text = f.readAll().toStdString();
    if (IsBig5(site)) Big5ToGb(text);
    return text;
}

// The text without its colour sequences, as the screen shows it.
inline std::string WithoutColours(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == '[') {
                ++j;
                while (j < text.size() &&
                       (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';'))
                    ++j;
                i = j;  // the final byte
                continue;
            }
        }
        plain.push_back(text[i]);
    }
    return plain;
}

// The text split into lines without their trailing blanks, empty lines at the end dropped.
inline std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// A server file's lines as the screen would show them.
inline std::vector<std::string> ServerLines(const std::string& site, const std::string& relPath) {
    return TextLines(WithoutColours(ServerText(site, relPath)));
}

// The file of article n (from 1) of a board, as the load recorded it.
inline std::string ArticleFile(const std::string& site, const std::string& board, int n) {
    for (const auto& v : Loaded(site)["articles"].toArray()) {
        const QJsonObject a = v.toObject();
        if (a["board"].toString().toStdString() == board && a["number"].toInt() == n)
            return a["file"].toString().toStdString();
    }
    return {};
}

// The site entry a user of that server makes, on that route: its kind (or the one given: a user
// may set a neighbouring kind of the same software line), its encoding, its Enter, and the
// log-in table answering its own prompts.
inline SiteRecord SiteFor(const std::string& route, const QJsonObject& account, int asKind = 0) {
    const std::string site = SiteOf(route);
    SiteRecord s;
    const int kind = asKind != 0 ? asKind : site == "kbs" ? SiteKBS : SiteMaple;
    s.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(PortOf(route)), kind);
    SetFieldText(s.m_name, site);
    SetFieldText(s.m_user, account["id"].toString().toStdString());
    SetFieldText(s.m_password, account["password"].toString().toStdString());
    if (IsBig5(site)) {
        s.m_display.m_displayConversion = DisplayBig5ToGb;
        s.m_display.m_inputConversion = InputGbToBig5;
    }
    // PttBBS ignores a bare LF; DreamBBS takes either, and keeps the default here.
    s.m_display.m_enterSendsCr = site == "ptt" ? 1 : 0;
    const char* enter = site == "ptt" ? "\\r" : "\\n";
    struct Row {
        const char* prompt;
        std::string reply;
    };
    std::vector<Row> rows;
    if (site == "kbs")
        rows = {{"请输入代号", "%U\\n"},
                {"请输入密码", "%C\\n"},
                {"如何处理以上密码输入错误记录", "y\\n"},
                {"按任何键继续", " "},
                {"上次连线时间", "\\n"},
                {"主选单", "%E"}};
    else if (site == "ptt")
        // The scan ends at the first entry whose text the chunk holds, so the order counts.
        rows = {{"请输入代号", "%U\\r"},
                {"删除以上错误尝试", "y\\r"},
                // the session of a test just ended may not have been dropped yet
                {"删除其他重复登入", "y\\r"},
                // and a post it left in the editor is thrown away
                {"您有一篇文章尚未完成", "q\\r"},
                {"请按任意键继续", " "},
                // Once the password is right, PttBBS draws its log-in page again, the name
                // filled in and the password prompt after it: the matcher must not type the
                // password a second time, into the menus, wherever the network cuts that.
                {"请输入您的密码", "%C\\r"},
                {"主功能表", "%E"}};
    else
        rows = {{"请输入代号", std::string("%U") + enter},
                {"请输入密码", std::string("%C") + enter},
                {"登入失败的记录", std::string("y") + enter},
                {"请按任意键继续", " "},
                // The menu draws each hot key in a colour of its own ("(" ESC "[1;36mG" ESC
                // "[m)oodbye"): the table, which reads the bytes as sent, ends on the rest.
                // Left on, it would answer every later "any key" page along with the user.
                {")oodbye", "%E"}};
    s.m_autoLogin.Clear();
    for (const Row& r : rows) s.m_autoLogin.AddOrReplace(Utf8ToGbk(r.prompt), r.reply, true);
    s.m_autoLogin.m_owner = &s;
    s.m_autoLoginOn = 1;
    return s;
}

// The processes the server's listening daemon forked: one per connection it serves.
inline std::set<int> ServerSessionProcesses(const std::string& site) {
    std::set<int> children;
    const QString prefix = Server(site)["prefix"].toString();
    QFile pids(prefix + "/run/pids");
    if (prefix.isEmpty() || !pids.open(QIODevice::ReadOnly)) return children;
    std::set<int> daemons;
    for (const QByteArray& line : pids.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2 && fields[1].endsWith("bbsd")) daemons.insert(fields[0].toInt());
    }
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...: the name may hold blanks, so the fields after its ")".
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && daemons.count(after[1].toInt())) children.insert(entry.toInt());
    }
    return children;
}

// Gone, or only waiting to be reaped.
inline bool ProcessEnded(int pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// A session view on one server, logged in.
struct Session {
    std::string site;  // the server's site, whatever the route
    std::unique_ptr<CVexalView> view;
    // The server's process for this session's connection (0: not known).
    int serverProcess = 0;

    // The connection is dropped, and the server's side of it is waited for: the next log-in of
    // the same account must not meet this one still online (KBS then takes neither as the
    // recipient of a message).
    ~Session() {
        view.reset();
        if (serverProcess > 0) WaitFor([&] { return ProcessEnded(serverProcess); }, 30000);
    }

    // Logs in on that route as account i (with the site entry set to another kind when asKind
    // is given) and waits for the main menu.
    bool Open(const std::string& route, int account = 0, int asKind = 0) {
        return OpenEntry(route, SiteFor(route, Account(account), asKind));
    }
    // The same with a site entry of the test's own.
    bool OpenEntry(const std::string& route, const SiteRecord& entry) {
        site = SiteOf(route);
        const std::set<int> before = ServerSessionProcesses(site);
        const char* menu = site == "kbs" ? "主选单" : site == "ptt" ? "主功能表" : "(G)oodbye";
        // KBS turns log-ins away ("系统已达到最大登录用户负荷", then it closes) while its table of
        // the users online has no free entry, which it clears of sessions gone every two
        // minutes: a log-in the server closed is tried again within that time.
        QElapsedTimer tried;
        tried.start();
        for (int attempt = 1;; ++attempt) {
            view = std::make_unique<CVexalView>(entry);
            view->resize(800, 480);
            view->show();
            view->Connect();
            bool connected = false;
            const auto closed = [&] {
                connected = connected || view->Session().m_connected;
                return connected && !view->Session().m_connected;
            };
            if (!WaitFor([&] { return ScreenHas(menu) || closed(); }, 30000)) return false;
            if (ScreenHas(menu)) break;
            if (tried.elapsed() > 150000 || attempt == 60) return false;
            view.reset();
        }
        // The one process that came with this connection (none is known when another did too).
        std::vector<int> came;
        for (int pid : ServerSessionProcesses(site))
            if (!before.count(pid)) came.push_back(pid);
        serverProcess = came.size() == 1 ? came.front() : 0;
        return true;
    }
    // Bytes straight to the host, as typed keys are (ASCII only).
    void Keys(const std::string& keys) {
        view->Session().CVexalSock::Send(keys.data(), int(keys.size()), 0);
    }
    std::string Enter() const { return site == "ptt" ? "\r" : "\n"; }
    bool ScreenHasShown(const std::string& shown) const {
        for (int row = 0; row < view->Session().m_termHeight; ++row)
            if (view->Session().m_emu.GetRowText(row).find(shown) != std::string::npos) return true;
        return false;
    }
    bool ScreenHas(const std::string& utf8) const { return ScreenHasShown(Shown(site, utf8)); }
    bool WaitScreen(const std::string& utf8, int ms = 15000) {
        return WaitFor([&] { return ScreenHas(utf8); }, ms);
    }
    bool WaitState(int state, int ms = 15000) {
        return WaitFor([&] { return view->PageState() == state; }, ms);
    }
    // The screen as text (UTF-8), for failure messages.
    std::string Dump() const { return ScreenDump(*view); }
    // From the main menu to the article list of a board.
    bool ToBoard(const std::string& board) {
        const std::string e = Enter();
        if (site == "kbs") {
            Keys("s" + e);
            if (!WaitScreen("讨论区名称")) return false;
            Keys(board + e);
            return WaitScreen("讨论区 [" + board + "]");
        }
        if (site == "ptt") {
            Keys("c" + e);
            if (!WaitScreen("分类看板")) return false;
            Keys(e);
            Pump(500);
            Keys("s");
            if (!WaitScreen("看板名称")) return false;
            Keys(board + e);
            Pump(500);
            Keys(e);
            return WaitScreen("看板《" + board + "》");
        }
        Keys("b" + e);
        if (!WaitScreen("看板列表")) return false;
        Keys("s");
        if (!WaitScreen("看板名称")) return false;
        Keys(board + e);
        return WaitScreen("看板《" + board + "》");
    }
};

}  // namespace realsite
