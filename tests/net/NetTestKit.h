// What the network tests share: an event loop, a scripted peer on loopback, and a session
// socket driven without any window (the way a view drives it, through its hooks).
#pragma once

#include "session/emu/AnsiEmulator.h"
#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "session/net/VexalSock.h"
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

// A session socket with an emulator and every view hook recorded: what a view does, minus the
// window.
class HeadlessSession : public CVexalSock, public ITerminalHost, public IEmulatorObserver {
public:
    HeadlessSession(int width = 80, int height = 24) : m_emu(this, this) {
        App();
        EmulatorSettings s;
        s.termWidth = width;
        s.termHeight = height;
        s.siteType = 1;
        m_emu.SetSettings(s);
        m_emu.Reset();
        m_nawsWidth = static_cast<std::uint16_t>(width);
        m_nawsHeight = static_cast<std::uint16_t>(height);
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

    // ---- what the view would do ----
    CAnsiEmulator m_emu;
    SiteRecord m_site;
    int m_replay = 0;
    bool m_paused = false;
    bool m_packetLog = false;
    bool m_siteReport = true;
    std::string m_escText = "\x1b";
    std::string m_fed;                  // every chunk handed to the emulator, in order
    std::vector<std::string> m_status;  // connection pane texts
    std::vector<std::pair<int, std::string>> m_errors;
    std::vector<std::string> m_reasons;  // beside each error: why, in words (GBK)
    std::vector<std::string> m_boxes;
    int m_opened = 0, m_closed = 0, m_windowClosed = 0, m_pageState = 0;
    std::vector<std::string> m_events;

    // CVexalSock hooks
    bool HasView() const override { return true; }
    CAnsiEmulator* Emulator() override { return &m_emu; }
    SiteRecord* Site() override { return &m_site; }
    int ReplayMode() const override { return m_replay; }
    std::string EscText() const override { return m_escText; }
    void PostDataReady() override {
        QMetaObject::invokeMethod(
            &m_context, [this] { OnDataCome(); }, Qt::QueuedConnection);
    }
    void ReportSessionOpened() override { ++m_opened; }
    void ReportSessionClosed() override { ++m_closed; }
    void CloseWindow() override { ++m_windowClosed; }
    void SetPageState(int state) override { m_pageState = state; }
    void FireScriptEvent(const char* name) override { m_events.emplace_back(name); }
    void OnChunkFed() override { m_fed += m_data; }
    bool PacketLogOn() const override { return m_packetLog; }
    bool SiteReportOn() const override { return m_siteReport; }
    void ShowConnectionStatus(const std::string& text) override { m_status.push_back(text); }
    void ShowErrorBox(const std::string& text, const std::string&) override {
        m_boxes.push_back(text);
    }
    void ReportCaptureError(const std::string& path) override {
        m_boxes.push_back("capture: " + path);
    }
    void OnConnectError(int code, const std::string& text, const std::string& reason) override {
        m_errors.emplace_back(code, text);
        m_reasons.push_back(reason);
        CVexalSock::OnConnectError(code, text, reason);
    }
    using CVexalSock::OnConnectError;

    // ITerminalHost and IEmulatorObserver
    bool IsOnline() const override { return m_connected != 0; }
    bool IsPaused() const override { return m_paused; }
    void SetPaused(bool p) override { m_paused = p; }
    int Send(const char* bytes, int length) override { return CVexalSock::Send(bytes, length, 0); }
    void OnChunkDone(bool) override { OnEmulatorChunkDone(); }

    using CVexalSock::OnClose;
    using CVexalSock::Send;

private:
    QObject m_context;
};

}  // namespace nettest
