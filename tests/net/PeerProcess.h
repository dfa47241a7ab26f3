// Starting and stopping a real server for a test: a free loopback port, whether something
// accepts on it, and one peer process whose life is bounded and that is stopped with the test.
#pragma once

#include "NetTestKit.h"

#include <QProcess>
#include <QStringList>

#include <string>

namespace nettest {

// Bounds every peer's life, whatever happens to the test.
constexpr int kPeerLifetimeSeconds = 90;

// A port free on 127.0.0.1 right now (0 when none).
inline int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

inline bool Accepts(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// One peer process run under `timeout`; stopped (and, when it does not stop, killed) on
// destruction.
class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& args,
                int lifetimeSeconds = kPeerLifetimeSeconds) {
        QStringList all{QString::number(lifetimeSeconds), program};
        all += args;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start("timeout", all);
    }
    ~PeerProcess() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Waits until the peer accepts connections on port; false (with the reason) otherwise.
    bool WaitListening(int port, std::string& why, int ms = 8000) {
        const bool up = WaitUntil(
            [&] { return m_process.state() == QProcess::NotRunning || Accepts(port); }, ms);
        if (up && m_process.state() != QProcess::NotRunning) return true;
        why = Output();
        return false;
    }
    // The number on the first line the peer prints (a port); 0 (with the reason) otherwise.
    int ReadPort(std::string& why, int ms = 8000) {
        if (!m_process.waitForReadyRead(ms)) {
            why = Output();
            return 0;
        }
        const int port = m_process.readLine().trimmed().toInt();
        if (port == 0) why = Output();
        return port;
    }
    // What the peer wrote to its error and output streams so far.
    std::string Output() {
        m_process.waitForFinished(200);
        return (m_process.readAllStandardError() + m_process.readAllStandardOutput()).toStdString();
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

}  // namespace nettest
