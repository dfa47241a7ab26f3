// Helpers of the view's widget tests: waiting on the event loop and a loopback host.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/term/VexalSession.h"
#include "tests/lib/EventWaits.h"
#include "tests/lib/WholeFile.h"

// Runs the event loop for ms: the window in which TakeFor gathers what arrives, and two steps
// of the real-site fixture between screens it has no text to wait for.
inline void Pump(int ms) { SettleWithoutExpecting(ms); }

// A host on 127.0.0.1 that accepts one client at a time and records what it receives.
class LoopbackHost {
public:
    LoopbackHost() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_client.reset(m_server.nextPendingConnection());
            ++m_connections;
            QObject::connect(m_client.get(), &QTcpSocket::readyRead, [this] {
                const QByteArray got = m_client->readAll();
                m_received.append(got.constData(), static_cast<std::size_t>(got.size()));
            });
        });
    }
    int Port() const { return m_server.serverPort(); }
    bool WaitClient() {
        return WaitFor([this] { return m_client != nullptr; });
    }
    bool WaitConnections(int n) {
        return WaitFor([this, n] { return m_connections >= n; });
    }
    void Write(const std::string& bytes) {
        m_client->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_client->flush();
        m_written += static_cast<std::int64_t>(bytes.size());
    }
    // Every byte written to the client so far.
    std::int64_t Written() const { return m_written; }
    // Waits until at least n bytes arrived; returns them and empties the record.
    std::string Take(std::size_t n, int ms = 3000) {
        WaitFor([&] { return m_received.size() >= n; }, ms);
        std::string out;
        out.swap(m_received);
        return out;
    }
    // The host ends the connection.
    void Hangup() {
        if (m_client) m_client->disconnectFromHost();
    }
    // Whatever arrives within ms.
    std::string TakeFor(int ms) {
        Pump(ms);
        std::string out;
        out.swap(m_received);
        return out;
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    std::string m_received;
    std::int64_t m_written = 0;
    int m_connections = 0;
};

// Whether the session has parsed every byte the host wrote to it: none on the way, none
// queued, no chunk half fed.
inline bool TookEverything(const CVexalSession& session, const LoopbackHost& host) {
    return session.m_bytesReceived >= host.Written() && session.m_recvQueue.empty() &&
           session.m_emu.IsReady();
}

// The bodies of a capture's replay markers (ESC "[" n "k<" body ">"), in order.
inline std::vector<std::string> MarkerBodies(const std::string& capture) {
    std::vector<std::string> bodies;
    for (std::size_t at = capture.find("k<"); at != std::string::npos;
         at = capture.find("k<", at + 2)) {
        std::size_t digits = at;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(capture[digits - 1])))
            --digits;
        if (digits < 2 || digits == at || capture.compare(digits - 2, 2, "\x1b[") != 0) continue;
        bodies.push_back(capture.substr(at + 2, std::stoul(capture.substr(digits, at - digits))));
    }
    return bodies;
}

// The bodies of a packet log's SEND records, in order.
inline std::vector<std::string> SentRecords(const std::string& log) {
    std::vector<std::string> bodies;
    const std::string tag = "\nSEND";
    for (std::size_t at = log.find(tag); at != std::string::npos;
         at = log.find(tag, at + tag.size())) {
        const std::size_t length = std::stoul(log.substr(at + tag.size(), 10));
        bodies.push_back(log.substr(at + tag.size() + 11, length));
    }
    return bodies;
}
