// A script session over the real terminal emulator: screens are fed as bytes, the module reads
// them through the emulator's own readers. With a socket it is a live session: received bytes
// (telnet commands removed) go through the emulator and then fire "OnDataCome", the way the
// receive path does; sent bytes go to the host.
#pragma once

#include "script/ScreenText.h"
#include "tests/script/TestBridge.h"

#include "script/ScriptHooks.h"
#include "session/emu/AnsiEmulator.h"

#include <QTcpSocket>

// Turns bytes into script-visible screens: fed and received bytes meet in FeedScreen, which
// updates the emulator and then calls the hook. The getters read the emulator's current state and
// count a violation when called off the UI thread, while page state and sub state are the fixed
// values 0 and 300. Without a socket the session counts as online and Send only records what it is
// given.
class CEmuSession : public CScriptSession, public ITerminalHost, public IEmulatorObserver {
public:
    explicit CEmuSession(int serial) : m_serial(serial), m_emu(this, this) { m_emu.Reset(); }

    void FeedScreen(const std::string& bytes) {
        m_emu.Feed(bytes);
        // Called after the feed, so a hook that reads the screen finds the new bytes already on
        // it.
        CallScriptHook("OnDataCome", {m_serial});
    }

    // Live: connect to a host on loopback.
    bool ConnectTo(quint16 port) {
        m_socket = std::make_unique<QTcpSocket>();
        // Connected before connectToHost, so no early data goes unnoticed. The lambda keeps this,
        // so the session must stay at its address while the socket lives.
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { OnReadyRead(); });
        m_socket->connectToHost("127.0.0.1", port);
        // Blocks for up to 3 seconds. After a failure m_socket stays set, so IsOnline then goes by
        // the socket's state.
        return m_socket->waitForConnected(3000);
    }

    // ---- CScriptSession ----
    int Serial() const override { return m_serial; }
    ScriptSiteInfo Site() const override {
        CheckUiThread();
        return m_site;
    }
    bool IsOnline() const override {
        CheckUiThread();
        return !m_socket || m_socket->state() == QAbstractSocket::ConnectedState;
    }
    int TermWidth() const override {
        CheckUiThread();
        return m_emu.Width();
    }
    int TermHeight() const override {
        CheckUiThread();
        return m_emu.Height();
    }
    int PageState() const override {
        CheckUiThread();
        return 0;
    }
    int SubState() const override {
        CheckUiThread();
        return 300;
    }
    std::string RowsText(int first, int last, bool) const override {
        CheckUiThread();
        return m_emu.GetRowsText(first, last);
    }
    std::string AttrText(int first, int last) const override {
        CheckUiThread();
        return ScreenRowsAttrText(m_emu, first, last, AnsiCopyOptions());
    }
    std::string SelectedText() const override {
        CheckUiThread();
        return {};
    }
    int CaretX() const override {
        CheckUiThread();
        return m_emu.CursorCol();
    }
    int CaretY() const override {
        CheckUiThread();
        return m_emu.CursorRow();
    }
    void Send(const std::string& bytes) override {
        CheckUiThread();
        m_sent.push_back(bytes);
        // The bytes are in m_sent with or without a socket. The write only queues them.
        if (m_socket) m_socket->write(bytes.data(), qint64(bytes.size()));
    }
    void Disconnect() override {
        CheckUiThread();
        if (m_socket) m_socket->disconnectFromHost();
    }
    void Reconnect() override { CheckUiThread(); }

    int m_serial;
    mutable CAnsiEmulator m_emu;
    ScriptSiteInfo m_site;
    std::vector<std::string> m_sent;
    std::unique_ptr<QTcpSocket> m_socket;
    // Counts socket reads, including those that held nothing but telnet commands, so it can be
    // higher than the number of hook calls.
    int m_chunks = 0;

private:
    void OnReadyRead() {
        QByteArray data = m_socket->readAll();
        std::string text = StripTelnet(std::string(data.constData(), size_t(data.size())));
        ++m_chunks;
        m_emu.UseFullLevel();
        if (!text.empty()) FeedScreen(text);
    }

    // Drops telnet commands; the test host needs no answers.
    std::string StripTelnet(const std::string& in) {
        std::string out;
        for (unsigned char c : in) {
            // States: 0 data, 1 after a 255, 2 before an option byte, 3 inside a subnegotiation, 4
            // after a 255 inside one. 'A' 255 251 1 'B' gives "AB".
            switch (m_telnetState) {
            case 0:
                if (c == 255)
                    m_telnetState = 1;
                else
                    out += char(c);
                break;
            case 1:
                // A doubled 255 stands for one data byte 255.
                if (c == 255) {
                    out += char(c);
                    m_telnetState = 0;
                } else if (c >= 251 && c <= 254)
                    m_telnetState = 2;
                else if (c == 250)
                    m_telnetState = 3;
                else
                    m_telnetState = 0;
                break;
            case 2: m_telnetState = 0; break;
            case 3:
                if (c == 255) m_telnetState = 4;
                break;
            // Only 255 followed by 240 ends the subnegotiation; after another byte the skipping
            // goes on.
            case 4: m_telnetState = c == 240 ? 0 : 3; break;
            }
        }
        return out;
    }
    // Kept between reads, so a command is removed whole even when 255 ends one chunk and 251 1
    // begins the next.
    int m_telnetState = 0;
};
