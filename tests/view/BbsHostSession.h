// The scripted test BBS host on a free loopback port for a view test, with its event log
// (what the client sent, with times) for the tests to read.
#pragma once

#include "ViewTestUtil.h"
#include "tests/bbshost/BbsHostProcess.h"

#include "session/core/Charset.h"
#include "session/view/VexalView.h"
#include "tests/lib/WholeFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

class BbsHost {
public:
    bool Start(const QString& kind, const QStringList& extra = {}) {
        m_logFile = m_dir.path() + "/host.log";
        return m_host.Start(QStringList{"--kind", kind, "--port", "0", "--log", m_logFile,
                                        "--idle-timeout", "60"} +
                            extra) > 0;
    }
    static QString Script() { return BbsHostProcess::Script(); }
    int Port() const { return m_host.Port(); }
    // The host's tracebacks go straight to the test's own error stream.
    std::string Errors() { return "(host errors: see the test's error output)"; }
    struct Event {
        double time = 0;
        std::string name;
        std::string payload;  // unescaped bytes
    };
    // Every logged event of the first connection.
    std::vector<Event> Events() const {
        std::vector<Event> events;
        QFile f(m_logFile);
        if (!f.open(QIODevice::ReadOnly)) return events;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QList<QByteArray> parts = raw.split(' ');
            if (parts.size() < 3 || parts[1] != "c1") continue;
            Event e;
            e.time = parts[0].toDouble();
            e.name = parts[2].toStdString();
            const int at = raw.indexOf(' ', raw.indexOf(' ', raw.indexOf(' ') + 1) + 1);
            if (at > 0) e.payload = Unescape(raw.mid(at + 1).toStdString());
            events.push_back(e);
        }
        return events;
    }
    // The host's whole event log, for failure messages.
    std::string Log() const { return ReadWholeFile(m_logFile.toStdString()); }
    // All bytes the client sent, in order.
    std::string Received() const {
        std::string all;
        for (const Event& e : Events())
            if (e.name == "recv") all += e.payload;
        return all;
    }

private:
    static std::string Unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                out.push_back(text[i]);
                continue;
            }
            const char c = text[++i];
            if (c == 'r')
                out.push_back('\r');
            else if (c == 'n')
                out.push_back('\n');
            else if (c == 't')
                out.push_back('\t');
            else if (c == 'e')
                out.push_back('\x1b');
            else if (c == 'x' && i + 2 < text.size() + 0) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else
                out.push_back(c);
        }
        return out;
    }

    QTemporaryDir m_dir;
    QString m_logFile;
    BbsHostProcess m_host;
};

// Whether some row of the view's screen shows the text.
inline bool ScreenHas(const CVexalView& view, const char* utf8) {
    const std::string want = Utf8ToGbk(utf8);
    for (int row = 0; row < view.Session().m_termHeight; ++row)
        if (view.Session().m_emu.GetRowText(row).find(want) != std::string::npos) return true;
    return false;
}

// A site entry as a user of a PttBBS-like site sets it: kind Maple, BIG5 both ways, and Enter
// sending CR (the site ignores a bare LF). The host is started with --ptt.
inline SiteRecord PttSite(int port) {
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteMaple);
    SetFieldText(site.m_name, "ptt");
    site.m_display.m_displayConversion = DisplayBig5ToGb;
    site.m_display.m_inputConversion = InputGbToBig5;
    site.m_display.m_enterSendsCr = 1;
    return site;
}
