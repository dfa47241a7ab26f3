// A small blocking TCP client for the picture downloads: every call may block, bounded by a
// time-out per readiness wait, and every failure is thrown as one exception class. The HTTP
// flavour adds a line reader for response headers over a fixed 1000-byte buffer.
//
// Waits are cut into short slices so that a stop request (a flag the owner may hand in) ends a
// transfer within a tenth of a second instead of at its time-out, and so that the limits of a
// whole transfer (a deadline, a lowest rate) end it on time however the peer paces its bytes.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class CBlockingSocketException {
public:
    CBlockingSocketException(const char* operation, int errorCode);
    // "%s 错误 #%d" (operation, code) when the code is not 0, else "%s 错误"; at most size - 1
    // bytes, terminated. Always true.
    bool GetErrorMessage(char* text, std::size_t size) const;
    const std::string& Operation() const { return m_operation; }
    int ErrorCode() const { return m_errorCode; }

private:
    std::string m_operation;
    int m_errorCode;
};

class CBlockingSocket {
public:
    CBlockingSocket() = default;
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;
    virtual ~CBlockingSocket() = default;   // does not close: the owner calls Close

    void Create(int type = SOCK_STREAM);
    static sockaddr_in ResolveHost(const char* host, std::uint16_t port);
    // Connects without blocking longer than timeoutSecs; a time-out throws "连接" with code 0.
    void Connect(const sockaddr_in& address, int timeoutSecs);
    int SendSome(const char* data, int length, int timeoutSecs, int timeoutUsecs = 0);
    int SendAll(const char* data, int length, int timeoutSecs, int timeoutUsecs = 0);
    int ReceiveSome(char* buffer, int size, int timeoutSecs, int timeoutUsecs = 0);
    void Close();
    void CloseIfOpen();

    int Handle() const { return m_handle; }
    // While set and true, waits end early with "接收"/"发送"/"连接" and ECANCELED.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Limits on everything from now on, beyond each wait's own time-out: no wait lasts past the
    // deadline, and receiving fewer than bytesPerSecond on average over a window of `seconds`
    // ends the transfer. Both throw the waiting operation's text with ETIMEDOUT (no time-out
    // code 0: a transfer cut by its limits is not tried again).
    void SetDeadline(int seconds);
    void SetLowSpeedLimit(int bytesPerSecond, int seconds);

protected:
    using Clock = std::chrono::steady_clock;

    // Waits for readiness; false on time-out. A failing wait counts as readiness.
    bool WaitReady(short events, int timeoutSecs, int timeoutUsecs, const char* operation);
    void CheckTransferLimits(const char* operation);

    int m_handle = 0;
    const std::atomic<bool>* m_stop = nullptr;
    Clock::time_point m_deadline = Clock::time_point::max();
    int m_lowSpeedBytes = 0;
    int m_lowSpeedSeconds = 0;
    Clock::time_point m_windowStart;
    long long m_windowBytes = 0;   // received since m_windowStart
};

class CHttpBlockingSocket : public CBlockingSocket {
public:
    static constexpr int kBufferSize = 1000;

    CHttpBlockingSocket();
    ~CHttpBlockingSocket() override;

    void ResetBuffer();
    int ReadHeaderLine(char* dest, int size, int timeoutSecs);
    int ReadBody(char* dest, int count, int timeoutSecs);
    int FillCount() const { return m_fill; }

private:
    char* m_buffer;
    int m_fill = 0;
};
