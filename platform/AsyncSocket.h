// An asynchronous stream socket in the style of the desktop framework's one: the owner derives
// from it and is told through OnConnect / OnReceive / OnSend / OnClose, always on the thread
// that created the socket (the Qt event loop of the user-interface thread).
//
// It is deliberately not a QObject: a session view is a QWidget that also derives from the
// session socket, and a class can hold only one QObject base. The Qt socket is a member.
//
// Error codes are the platform's classic socket numbers (10061 refused, 10060 timed out, ...),
// because the session shows them to the user as "connect error: %d".
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

class QTcpSocket;

namespace sockerr {
constexpr int kInvalidArgument = 10022;
constexpr int kWouldBlock = 10035;
constexpr int kNotConnected = 10057;
constexpr int kNetworkDown = 10050;
constexpr int kNetworkUnreachable = 10051;
constexpr int kConnectionReset = 10054;
constexpr int kNoBuffers = 10055;
constexpr int kTimedOut = 10060;
constexpr int kConnectionRefused = 10061;
constexpr int kAccessDenied = 10013;
constexpr int kAddressInUse = 10048;
constexpr int kHostNotFound = 11001;
}  // namespace sockerr

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Makes the socket handle; a socket that is open already stays as it is. True on success.
    bool Create();
    // The handle exists (created and not closed).
    bool IsOpen() const { return m_socket != nullptr; }
    // Connected to the far end.
    bool IsConnected() const;

    // Starts connecting to a numeric IPv4 or IPv6 address. True when the attempt started; the
    // outcome arrives through OnConnect. False with GetLastError() set when it cannot start.
    bool Connect(const std::string& numericHost, int port);
    bool Connect(const sockaddr* addr, socklen_t length);

    // Reads what has arrived, at most `length` bytes: the count, 0 when nothing is waiting or
    // the far end closed, -1 on error (GetLastError()).
    int Receive(char* buffer, int length);
    // Queues the bytes for sending; the whole length, or -1 when the socket is not open.
    int Send(const char* data, int length, int flags = 0);
    // The far end has closed: what it sent is still being offered to OnReceive.
    bool PeerClosed() const { return m_closeReported; }
    // An owner that left bytes unread in OnReceive (to hold the far end back) asks to be told
    // again: OnReceive follows from the event loop while bytes wait.
    void ResumeReceive();

    // What the socket itself keeps of received bytes that the owner has not read; beyond it
    // the system's buffer fills and TCP holds the far end back.
    static constexpr std::int64_t kReadBufferLimit = 256 * 1024;

    // Stops both directions after the queued bytes are written.
    void ShutDown();
    // Drops the handle at once; no notification follows.
    void Close();

    int GetLastError() const { return m_lastError; }
    void SetLastError(int code) { m_lastError = code; }

protected:
    // error 0: connected; otherwise the attempt failed with that code.
    virtual void OnConnect(int error) { (void)error; }
    // Bytes wait to be read with Receive.
    virtual void OnReceive(int error) { (void)error; }
    // Everything queued has been written.
    virtual void OnSend(int error) { (void)error; }
    // The far end closed the connection (every byte it sent has been offered to OnReceive).
    virtual void OnClose(int error) { (void)error; }
    // Urgent data; plain sockets never report it here.
    virtual void OnOutOfBandData(int error) { (void)error; }

private:
    void Wire();
    void HandleError();
    void HandleDisconnected();
    void DropSocket();
    void NotifyReceive();
    void PostReceive();

    // Lives as long as this object: queued calls check it before they touch `this`.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_receivePosted = false;
    bool m_closeReported = false;  // OnClose ran for this handle

    QTcpSocket* m_socket = nullptr;
    int m_lastError = 0;
    bool m_connecting = false;
};
