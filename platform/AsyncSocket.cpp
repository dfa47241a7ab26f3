#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>

namespace {

int ToSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return sockerr::kConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError: return sockerr::kConnectionReset;
    case QAbstractSocket::HostNotFoundError: return sockerr::kHostNotFound;
    case QAbstractSocket::SocketAccessError: return sockerr::kAccessDenied;
    case QAbstractSocket::SocketResourceError: return sockerr::kNoBuffers;
    case QAbstractSocket::SocketTimeoutError: return sockerr::kTimedOut;
    case QAbstractSocket::NetworkError: return sockerr::kNetworkUnreachable;
    case QAbstractSocket::AddressInUseError: return sockerr::kAddressInUse;
    case QAbstractSocket::UnsupportedSocketOperationError: return sockerr::kInvalidArgument;
    default: return sockerr::kNetworkDown;
    }
}

}  // namespace

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { DropSocket(); }

bool CAsyncSocket::Create() {
    if (m_socket) return true;
    m_socket = new QTcpSocket();
    m_socket->setReadBufferSize(kReadBufferLimit);
    m_closeReported = false;
    Wire();
    m_lastError = 0;
    return true;
}

bool CAsyncSocket::IsConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void CAsyncSocket::Wire() {
    QTcpSocket* s = m_socket;
    QObject::connect(s, &QTcpSocket::connected, s, [this] {
        m_connecting = false;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        OnConnect(0);
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [this] { NotifyReceive(); });
    QObject::connect(s, &QTcpSocket::bytesWritten, s, [this](qint64) {
        if (m_socket && m_socket->bytesToWrite() == 0) OnSend(0);
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, [this] { HandleDisconnected(); });
    QObject::connect(s, &QTcpSocket::errorOccurred, s,
                     [this](QAbstractSocket::SocketError) { HandleError(); });
}

void CAsyncSocket::NotifyReceive() {
    const qint64 before = m_socket ? m_socket->bytesAvailable() : 0;
    OnReceive(0);
    // The owner reads a bounded amount per notification; the system socket would tell again
    // while bytes wait, Qt's buffer does not: ask again for what is left. An owner that read
    // nothing holds the data back on purpose and calls ResumeReceive when it wants more.
    if (!m_socket || m_socket->bytesAvailable() <= 0 || m_socket->bytesAvailable() >= before)
        return;
    PostReceive();
}

void CAsyncSocket::ResumeReceive() { PostReceive(); }

void CAsyncSocket::PostReceive() {
    if (!m_socket || m_receivePosted) return;
    m_receivePosted = true;
    std::weak_ptr<int> alive = m_alive;
    QMetaObject::invokeMethod(
        m_socket,
        [this, alive] {
            if (alive.expired()) return;
            m_receivePosted = false;
            if (m_socket && m_socket->bytesAvailable() > 0) NotifyReceive();
        },
        Qt::QueuedConnection);
}

void CAsyncSocket::HandleError() {
    if (!m_socket) return;
    m_lastError = ToSocketError(m_socket->error());
    if (!m_connecting) {
        // Errors of an established connection normally end in `disconnected`; a reset can
        // leave the socket unconnected without it. Look again once the error is handled.
        std::weak_ptr<int> alive = m_alive;
        QTcpSocket* s = m_socket;
        QMetaObject::invokeMethod(
            s,
            [this, alive, s] {
                if (alive.expired() || m_socket != s) return;
                if (s->state() == QAbstractSocket::UnconnectedState) HandleDisconnected();
            },
            Qt::QueuedConnection);
        return;
    }
    m_connecting = false;
    OnConnect(m_lastError);
}

void CAsyncSocket::HandleDisconnected() {
    if (m_closeReported) return;
    m_closeReported = true;
    // Whatever the far end sent before it closed is still buffered: offer it first, so that
    // the owner's close handling sees the whole stream. Stop when the owner reads nothing.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 before = m_socket->bytesAvailable();
        OnReceive(0);
        if (m_socket && m_socket->bytesAvailable() >= before) break;
    }
    if (m_socket) OnClose(0);
}

bool CAsyncSocket::Connect(const std::string& numericHost, int port) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(numericHost)) || port <= 0 || port > 65535) {
        m_lastError = sockerr::kInvalidArgument;
        return false;
    }
    if (!Create()) return false;
    m_connecting = true;
    m_socket->connectToHost(address, static_cast<quint16>(port));
    return true;
}

bool CAsyncSocket::Connect(const sockaddr* addr, socklen_t length) {
    if (!addr || length < static_cast<socklen_t>(sizeof(sockaddr_in))) {
        m_lastError = sockerr::kInvalidArgument;
        return false;
    }
    QHostAddress address(addr);
    int port = 0;
    if (addr->sa_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
    else if (addr->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6)))
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
    if (address.isNull() || port == 0) {
        m_lastError = sockerr::kInvalidArgument;
        return false;
    }
    if (!Create()) return false;
    m_connecting = true;
    m_socket->connectToHost(address, static_cast<quint16>(port));
    return true;
}

int CAsyncSocket::Receive(char* buffer, int length) {
    if (!m_socket) {
        m_lastError = sockerr::kNotConnected;
        return -1;
    }
    if (length <= 0) return 0;
    const qint64 n = m_socket->read(buffer, length);
    if (n < 0) {
        m_lastError = ToSocketError(m_socket->error());
        return -1;
    }
    return static_cast<int>(n);
}

int CAsyncSocket::Send(const char* data, int length, int flags) {
    (void)flags;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_lastError = sockerr::kNotConnected;
        return -1;
    }
    if (length <= 0) return 0;
    const qint64 n = m_socket->write(data, length);
    if (n < 0) {
        m_lastError = ToSocketError(m_socket->error());
        return -1;
    }
    return static_cast<int>(n);
}

void CAsyncSocket::ShutDown() {
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) m_socket->flush();
}

void CAsyncSocket::Close() { DropSocket(); }

void CAsyncSocket::DropSocket() {
    if (!m_socket) return;
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    m_connecting = false;
    m_receivePosted = false;
    s->disconnect();
    // Written bytes (a last key, the logout) still leave when the connection is up.
    if (s->state() == QAbstractSocket::ConnectedState) {
        s->flush();
        s->disconnectFromHost();
    } else {
        s->abort();
    }
    // The notification that may be running right now belongs to this object.
    s->deleteLater();
}
