/*
 * Does IPv4 TCP through poll and plain socket calls, and reads HTTP header lines and bodies
 * through a small carry-over buffer. Sends and receives first pass WaitReady, which polls in
 * slices and looks at the stop flag and the transfer limits before each one; Connect does so while
 * a connection is still in progress. The order of calls is Create, Connect, transfers, then Close,
 * which the destructor leaves to the owner. Header lines have to be read before the body, because
 * reading a line may pull in body bytes that ReadBody then hands out first.
 */
#include "web/BlockingSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSliceMs = 100;   // how often a wait looks at the stop flag

// The socket's pending error after a non-blocking connect, else errno.
int PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the reason has to be taken from this one call.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace

CBlockingSocketException::CBlockingSocketException(const char* operation, int errorCode)
    : m_operation(operation), m_errorCode(errorCode) {}

bool CBlockingSocketException::GetErrorMessage(char* text, std::size_t size) const {
    if (!text || size == 0) return true;
    char work[200];
    // Operation "连接" with code 111 gives "连接 错误 #111".
    if (m_errorCode != 0) std::snprintf(work, sizeof work, "%s 错误 #%d", m_operation.c_str(), m_errorCode);
    else std::snprintf(work, sizeof work, "%s 错误", m_operation.c_str());
    // One byte is kept for the terminator: a size of 1 yields an empty text.
    const std::size_t n = std::min(std::strlen(work), size - 1);
    std::memcpy(text, work, n);
    text[n] = 0;
    return true;
}

void CBlockingSocket::Create(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw CBlockingSocketException("创建", errno);
    m_handle = fd;
}

sockaddr_in CBlockingSocket::ResolveHost(const char* host, std::uint16_t port) {
    addrinfo hints{};
    // Asking for IPv4 alone is what lets ai_addr fit the sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host, nullptr, &hints, &list);
    // The code is errno only for EAI_SYSTEM; otherwise it is the resolver's own EAI_ number and
    // must not be read as an errno.
    if (rc != 0 || !list) throw CBlockingSocketException("获得主机名", rc == EAI_SYSTEM ? errno : rc);
    sockaddr_in address{};
    std::memcpy(&address, list->ai_addr, std::min<std::size_t>(sizeof address, list->ai_addrlen));
    ::freeaddrinfo(list);
    address.sin_family = AF_INET;
    // No service was given to getaddrinfo, so the port is filled in here, in network byte order.
    address.sin_port = htons(port);
    return address;
}

void CBlockingSocket::SetDeadline(int seconds) { m_deadline = Clock::now() + std::chrono::seconds(seconds); }

// Opens a fresh window at once; seconds of 0 or less switch the rate check off.
void CBlockingSocket::SetLowSpeedLimit(int bytesPerSecond, int seconds) {
    m_lowSpeedBytes = bytesPerSecond;
    m_lowSpeedSeconds = seconds;
    m_windowStart = Clock::now();
    m_windowBytes = 0;
}

void CBlockingSocket::CheckTransferLimits(const char* operation) {
    const auto now = Clock::now();
    if (now >= m_deadline) throw CBlockingSocketException(operation, ETIMEDOUT);
    if (m_lowSpeedSeconds <= 0) return;
    const auto windowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_windowStart).count();
    if (windowMs < m_lowSpeedSeconds * 1000LL) return;
    // Multiplied out to avoid a rounding division: with 100 bytes/s over 10 s, 900 bytes after
    // 10050 ms give 900000 < 1005000 and end the transfer. Only ReceiveSome adds to the count.
    if (m_windowBytes * 1000 < static_cast<long long>(m_lowSpeedBytes) * windowMs) throw CBlockingSocketException(operation, ETIMEDOUT);
    // Each full window is judged alone, so an early burst cannot make up for a later stall.
    m_windowStart = now;
    m_windowBytes = 0;
}

bool CBlockingSocket::WaitReady(short events, int timeoutSecs, int timeoutUsecs, const char* operation) {
    // One end time for all slices: a wait of 250 ms polls for about 100, 100 and 50 ms.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSecs) + std::chrono::microseconds(timeoutUsecs);
    for (;;) {
        if (m_stop && m_stop->load()) throw CBlockingSocketException(operation, ECANCELED);
        CheckTransferLimits(operation);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Less than a whole millisecond left counts as expired, so a time-out of 0 returns false
        // without polling.
        if (left <= 0) return false;
        pollfd p{m_handle, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (rc != 0) return true;   // ready, or the wait failed: the next call reports it
    }
}

void CBlockingSocket::Connect(const sockaddr_in& address, int timeoutSecs) {
    // Non-blocking for the connect only, so that WaitReady bounds it instead of the kernel's own
    // time-out; the saved flags return once connected.
    const int flags = ::fcntl(m_handle, F_GETFL);
    ::fcntl(m_handle, F_SETFL, flags | O_NONBLOCK);
    if (::connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) throw CBlockingSocketException("连接", errno);
        if (!WaitReady(POLLOUT, timeoutSecs, 0, "连接")) throw CBlockingSocketException("连接", 0);
        // A refused connection also makes the socket writable, so only the pending error tells
        // success from failure.
        if (const int error = PendingError(m_handle)) throw CBlockingSocketException("连接", error);
    }
    ::fcntl(m_handle, F_SETFL, flags);
}

int CBlockingSocket::SendSome(const char* data, int length, int timeoutSecs, int timeoutUsecs) {
    if (!WaitReady(POLLOUT, timeoutSecs, timeoutUsecs, "发送")) throw CBlockingSocketException("发送超时", 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::send(m_handle, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n < 0) throw CBlockingSocketException("发送", errno);
    return static_cast<int>(n);
}

int CBlockingSocket::SendAll(const char* data, int length, int timeoutSecs, int timeoutUsecs) {
    // The time-out applies anew to each SendSome, not to the whole length.
    int sent = 0;
    while (sent < length) sent += SendSome(data + sent, length - sent, timeoutSecs, timeoutUsecs);
    return length;
}

// Returns 0 when the peer has closed its side; a time-out throws instead.
int CBlockingSocket::ReceiveSome(char* buffer, int size, int timeoutSecs, int timeoutUsecs) {
    if (!WaitReady(POLLIN, timeoutSecs, timeoutUsecs, "接收")) throw CBlockingSocketException("接收超时", 0);
    const ssize_t n = ::recv(m_handle, buffer, static_cast<std::size_t>(size), 0);
    if (n < 0) throw CBlockingSocketException("接收", errno);
    m_windowBytes += n;
    return static_cast<int>(n);
}

void CBlockingSocket::Close() {
    const int fd = m_handle;
    // Cleared before closing, so that after a throw a second Close does nothing instead of closing
    // a number that may be in use again.
    m_handle = 0;
    if (fd != 0 && ::close(fd) != 0) throw CBlockingSocketException("关闭", errno);
}

// Ignores the result of close and throws nothing, so it can run while another exception is being
// handled.
void CBlockingSocket::CloseIfOpen() {
    if (m_handle != 0) ::close(m_handle);
    m_handle = 0;
}

CHttpBlockingSocket::CHttpBlockingSocket() : m_buffer(new char[kBufferSize]) {}

CHttpBlockingSocket::~CHttpBlockingSocket() { delete[] m_buffer; }

// Drops what is left of an earlier reply, which would otherwise be read as the start of the next
// one.
void CHttpBlockingSocket::ResetBuffer() {
    std::memset(m_buffer, 0, kBufferSize);
    m_fill = 0;
}

int CHttpBlockingSocket::ReadHeaderLine(char* dest, int size, int timeoutSecs) {
    const char* lineFeed = static_cast<const char*>(std::memchr(m_buffer, '\n', static_cast<std::size_t>(m_fill)));
    while (!lineFeed) {
        // A buffer full without a line feed gives 0 and fails like a closed connection, so a line
        // may have at most 1000 bytes, line feed included.
        const int n = m_fill < kBufferSize ? ReceiveSome(m_buffer + m_fill, kBufferSize - m_fill, timeoutSecs) : 0;
        if (n <= 0) throw CBlockingSocketException("读取响应头", 0);
        lineFeed = static_cast<const char*>(std::memchr(m_buffer + m_fill, '\n', static_cast<std::size_t>(n)));
        m_fill += n;
    }
    const int lineLength = static_cast<int>(lineFeed - m_buffer) + 1;
    // A line too long for dest is cut but consumed whole: with "AB\r\nXY" buffered and size 3,
    // dest gets "AB" and "XY" stays for the next read.
    const int copied = std::min(lineLength, size - 1);
    std::memcpy(dest, m_buffer, static_cast<std::size_t>(copied));
    dest[copied] = 0;
    std::memmove(m_buffer, m_buffer + lineLength, static_cast<std::size_t>(m_fill - lineLength));
    m_fill -= lineLength;
    return copied;
}

int CHttpBlockingSocket::ReadBody(char* dest, int count, int timeoutSecs) {
    if (m_fill >= count) {
        std::memcpy(dest, m_buffer, static_cast<std::size_t>(count));
        std::memmove(m_buffer, m_buffer + count, static_cast<std::size_t>(m_fill - count));
        m_fill -= count;
        return count;
    }
    // The buffered bytes go first, the rest is received straight into dest: count 2500 with 300
    // buffered asks for at most 1000 bytes at a time until 2200 more have come. The result is
    // short only when the peer closes early.
    int delivered = m_fill;
    std::memcpy(dest, m_buffer, static_cast<std::size_t>(m_fill));
    m_fill = 0;
    while (delivered < count) {
        const int n = ReceiveSome(dest + delivered, std::min(count - delivered, kBufferSize), timeoutSecs);
        if (n == 0) break;
        delivered += n;
    }
    return delivered;
}
