// What the network tests share: an event loop, a scripted peer on loopback, and a session
// socket driven without any window (the way a view drives it, through its hooks).
#pragma once

#include "session/emu/AnsiEmulator.h"
#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "session/term/VexalSession.h"
#include "tests/lib/EventWaits.h"
#include "tests/lib/TestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

// Runs the event loop until done() holds or the time is up; the result is done().
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    App();
    return WaitFor(done, ms);
}

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

inline std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// A peer that listens on a loopback address and lets the test talk to the one client it
// accepts: what arrived, write, close.
class ScriptPeer {
public:
    explicit ScriptPeer(const QHostAddress& address = QHostAddress::LocalHost) {
        App();
        m_listening = m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* c = m_server.nextPendingConnection();
            if (!c) return;
            if (m_client) {
                c->abort();
                c->deleteLater();
                return;
            }
            m_client = c;
            ++m_accepted;
            QObject::connect(c, &QTcpSocket::readyRead, c, [this] {
                m_received += m_client->readAll().toStdString();
                if (m_onData) m_onData();
            });
            if (m_onAccept) m_onAccept();
        });
    }
    ~ScriptPeer() {
        if (m_client) m_client->abort();
    }
    bool Listening() const { return m_listening; }
    int Port() const { return m_server.serverPort(); }
    bool WaitClient(int ms = 5000) {
        return WaitUntil([this] { return m_client != nullptr; }, ms);
    }
    bool WaitReceived(const std::string& needle, int ms = 5000) {
        return WaitUntil([&] { return m_received.find(needle) != std::string::npos; }, ms);
    }
    bool WaitReceivedSize(std::size_t n, int ms = 5000) {
        return WaitUntil([&] { return m_received.size() >= n; }, ms);
    }
    void Write(const std::string& bytes) {
        if (!m_client) return;
        m_client->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_client->flush();
    }
    // Each piece leaves in a write of its own, with time between, so the client reads them as
    // separate chunks.
    void WriteSplit(const std::vector<std::string>& pieces, int gapMs = 30) {
        for (const auto& p : pieces) {
            Write(p);
            // Not a wait for anything: the gap itself is what parts the pieces.
            SettleWithoutExpecting(gapMs);
        }
    }
    void Close() {
        if (m_client) m_client->disconnectFromHost();
    }
    // Bytes written by the test that the peer could not hand to the system yet (a client that
    // does not read holds them back).
    qint64 PendingWrite() const { return m_client ? m_client->bytesToWrite() : 0; }
    // Drops the connection with a reset instead of an orderly close.
    void Reset() {
        if (!m_client) return;
        linger hard{1, 0};
        ::setsockopt(static_cast<int>(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        m_client->abort();
    }
    std::string m_received;
    std::function<void()> m_onData, m_onAccept;
    int m_accepted = 0;

private:
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    bool m_listening = false;
};

// The program's session without a window, with what it tells the window recorded and a few
// switches of its own: what a view does, minus the widget.
class HeadlessSession : public CVexalSession {
public:
    HeadlessSession(int width = 80, int height = 24) {
        App();
        EmulatorSettings s;
        s.termWidth = width;
        s.termHeight = height;
        s.siteType = 1;
        m_emu.SetSettings(s);
        m_emu.Reset();
        m_termWidth = static_cast<std::int16_t>(width);
        m_termHeight = static_cast<std::int16_t>(height);
        m_nawsWidth = static_cast<std::uint16_t>(width);
        m_nawsHeight = static_cast<std::uint16_t>(height);
        m_started = 1;
        QObject::connect(this, &CVexalSession::sessionOpened, [this] { ++m_opened; });
        QObject::connect(this, &CVexalSession::sessionClosed, [this] { ++m_closed; });
        QObject::connect(this, &CVexalSession::closeRequested, [this] { ++m_windowClosed; });
        QObject::connect(this, &CVexalSession::chunkFed, [this] { m_fed += m_data; });
    }

    // The connection as the view starts it: proxy from the site, then the matching connect.
    bool Start(const std::string& host, int port) {
        SetBoth(host, port);
        SetupProxy(m_site);
        if (!Create()) return false;
        if (m_proxyOn) return ConnectProxy();
        return ConnectHost();
    }
    void SetBoth(const std::string& host, int port) {
        SetFieldText(m_site.m_host, host);
        m_site.m_port = static_cast<std::uint32_t>(port);
        SetTarget(host, port);
    }

    std::string Row(int row) const { return m_emu.GetRowText(row); }
    std::string Screen() const {
        std::string all;
        for (int r = 0; r < m_emu.Settings().termHeight; ++r) all += m_emu.GetRowText(r) + "\n";
        return all;
    }
    bool ScreenHas(const std::string& text) const {
        return Screen().find(text) != std::string::npos;
    }
    bool WaitScreen(const std::string& text, int ms = 5000) {
        return WaitUntil([&] { return ScreenHas(text); }, ms);
    }

    // ---- what the session told its window ----
    bool m_packetLog = false;
    bool m_siteReport = true;
    std::string m_fed;                 // every chunk handed to the emulator, in order
    std::vector<std::string> m_panes;  // connection pane texts
    std::vector<std::pair<int, std::string>> m_errors;
    std::vector<std::string> m_reasons;  // beside each error: why, in words (GBK)
    std::vector<std::string> m_boxes;
    int m_opened = 0, m_closed = 0, m_windowClosed = 0;
    std::vector<std::string> m_events;

    // The emulator's pauses end when the test ends them (OnResumeTimer), never on a timer.
    void SetTimer(std::uint32_t, int) override {}
    void FireScriptEvent(const char* name) override { m_events.emplace_back(name); }
    void ShowConnectionStatus(const std::string& text) override {
        m_panes.push_back(text);
        CVexalSession::ShowConnectionStatus(text);
    }
    bool PacketLogOn() const override { return m_packetLog; }
    bool SiteReportOn() const override { return m_siteReport; }
    void ShowErrorBox(const std::string& text, const std::string&) override {
        m_boxes.push_back(text);
    }
    void ReportCaptureError(const std::string& path) override {
        m_boxes.push_back("capture: " + path);
    }
    void OnConnectError(int code, const std::string& text, const std::string& reason) override {
        m_errors.emplace_back(code, text);
        m_reasons.push_back(reason);
        CVexalSession::OnConnectError(code, text, reason);
    }
    using CVexalSession::OnConnectError;

    using CVexalSock::OnClose;
    using CVexalSock::Send;
};

}  // namespace nettest
