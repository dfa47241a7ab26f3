// The blocking HTTP client against scripted peers on loopback: header lines split over several
// receives, long lines, header bytes arriving with the body, early closes, silence, refusals.
#include "tests/web/LoopbackServer.h"
#include "web/BlockingSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Runs a blocking HTTP socket against peers whose replies are scripted per test. Connected opens
// the connection and sends a fixed request, and since the server calls its script only after
// reading that request's blank line, each test begins at the reply. Header lines are read first
// and the body after them, because bytes received along with the last header line belong to the
// body. Failures arrive as exceptions whose operation name and code the tests compare.
struct Connected {
    explicit Connected(const LoopbackServer& server) {
        socket.Create(SOCK_STREAM);
        socket.Connect(CBlockingSocket::ResolveHost("127.0.0.1", static_cast<std::uint16_t>(server.Port())), 2);
        socket.ResetBuffer();
        socket.SendAll("GET / HTTP/1.1\r\n\r\n", 18, 2);
    }
    ~Connected() { socket.CloseIfOpen(); }
    CHttpBlockingSocket socket;
};

// One send per character with a pause between, so that a line most likely reaches the reader in
// many small receives.
void Drip(int fd, const std::string& text) {
    for (char c : text) {
        LoopbackServer::Send(fd, std::string(1, c));
        ::usleep(1000);
    }
}

// The size may be smaller than the array, to test cutting, but must not exceed its 256 bytes.
std::string Message(const CBlockingSocketException& e, std::size_t size = 256) {
    char text[256];
    e.GetErrorMessage(text, size);
    return text;
}

}  // namespace

TEST(BlockingSocket, HeaderLinesSplitOverReceivesComeWholeThenTheBodyStartsFromTheBuffer) {
    LoopbackServer server([](int fd, const std::string&) {
        Drip(fd, "HTTP/1.1 200 OK\r\nA: b\n");
        // The blank line and the start of the body go out in one send, so reading the header can
        // pull body bytes in with it.
        LoopbackServer::Send(fd, "\r\nBODY-START");
        ::usleep(20000);
        LoopbackServer::Send(fd, "-REST");
    });
    Connected c(server);
    char line[256];
    EXPECT_EQ(c.socket.ReadHeaderLine(line, sizeof line, 2), 17);
    EXPECT_STREQ(line, "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(c.socket.ReadHeaderLine(line, sizeof line, 2), 5);
    EXPECT_STREQ(line, "A: b\n");
    EXPECT_EQ(c.socket.ReadHeaderLine(line, sizeof line, 2), 2);
    EXPECT_STREQ(line, "\r\n");
    // Zeroed, so the 15 bytes read (10 and then 5) are followed by a terminator for the string
    // comparison.
    char body[64] = {};
    // Wants more than has come: the buffered start first, then the socket until the peer closes.
    EXPECT_EQ(c.socket.ReadBody(body, sizeof body, 2), 15);
    EXPECT_STREQ(body, "BODY-START-REST");
}

TEST(BlockingSocket, LongLineIsCutButConsumedWhole) {
    LoopbackServer server([](int fd, const std::string&) { LoopbackServer::Send(fd, std::string(298, 'x') + "\r\nnext\r\n"); });
    Connected c(server);
    char line[256];
    // The line is 300 bytes with its line end. The buffer takes 255 and a terminator; the other 45
    // are dropped, so the next read begins at "next".
    EXPECT_EQ(c.socket.ReadHeaderLine(line, sizeof line, 2), 255);
    EXPECT_EQ(std::strlen(line), 255u);
    EXPECT_EQ(c.socket.ReadHeaderLine(line, sizeof line, 2), 6);
    EXPECT_STREQ(line, "next\r\n");
}

TEST(BlockingSocket, HeaderFailuresAndTimeOutsCarryCodeZero) {
    struct Case { const char* name; std::string sent; bool stall; const char* operation; };
    // In the first case the connection stays open, yet the operation is not the time-out: the
    // length without a line feed ends the read, not the silence.
    const Case cases[] = {
        {"1000 bytes without a line feed", std::string(1000, 'y'), true, "读取响应头"},
        {"peer closes inside a line", "HTTP/1.1 2", false, "读取响应头"},
        {"silence", "", true, "接收超时"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopbackServer server([&](int fd, const std::string&) {
            LoopbackServer::Send(fd, k.sent);
            // Holds the connection open for up to 40 times 50 ms, two seconds, which outlasts the
            // limit of 1 given to the read. Checking Quitting lets the server's destructor join
            // this thread without waiting out the rest.
            for (int i = 0; k.stall && i < 40 && !server.Quitting(); ++i) ::usleep(50000);
        });
        Connected c(server);
        char line[256];
        try {
            c.socket.ReadHeaderLine(line, sizeof line, 1);
            ADD_FAILURE() << "no exception";
        } catch (const CBlockingSocketException& e) {
            EXPECT_EQ(e.Operation(), k.operation);
            EXPECT_EQ(e.ErrorCode(), 0);
            // With code 0 the message ends after "错误"; a number is added only for a real errno, as
            // the refused connection shows.
            EXPECT_EQ(Message(e), std::string(k.operation) + " 错误");
        }
    }
}

TEST(BlockingSocket, BodyCutShortReturnsTheShorterCount) {
    LoopbackServer server([](int fd, const std::string&) { LoopbackServer::Send(fd, "H\n" + std::string(3000, 'b')); });
    Connected c(server);
    char line[16];
    c.socket.ReadHeaderLine(line, sizeof line, 2);
    std::string body(5000, 0);
    // A peer that closes early is no exception here: the caller has to compare the count with what
    // it asked for.
    EXPECT_EQ(c.socket.ReadBody(body.data(), 5000, 2), 3000);
}

TEST(BlockingSocket, RefusedConnectionNamesTheErrno) {
    int port;
    {
        LoopbackServer gone([](int, const std::string&) {});
        // Leaving the block closes the listening socket, which frees a port where nothing is
        // expected to answer.
        port = gone.Port();
    }
    CBlockingSocket s;
    s.Create(SOCK_STREAM);
    try {
        s.Connect(CBlockingSocket::ResolveHost("127.0.0.1", static_cast<std::uint16_t>(port)), 2);
        ADD_FAILURE() << "connected";
    } catch (const CBlockingSocketException& e) {
        EXPECT_EQ(e.Operation(), "连接");
        EXPECT_EQ(e.ErrorCode(), ECONNREFUSED);
        EXPECT_EQ(Message(e), "连接 错误 #" + std::to_string(ECONNREFUSED));
        // "连接" takes six bytes in UTF-8, so seven hold it whole with its terminator.
        EXPECT_EQ(Message(e, 7), "连接");   // cut to size - 1 bytes
    }
    s.CloseIfOpen();
    EXPECT_EQ(s.Handle(), 0);
    try {
        // The .invalid domain is reserved and never resolves.
        CBlockingSocket::ResolveHost("no-such-host.invalid", 80);
        ADD_FAILURE() << "resolved";
    } catch (const CBlockingSocketException& e) {
        EXPECT_EQ(e.Operation(), "获得主机名");
    }
}

TEST(BlockingSocket, StopFlagEndsAWaitEarly) {
    LoopbackServer server([&](int, const std::string&) {
        for (int i = 0; i < 40 && !server.Quitting(); ++i) ::usleep(50000);
    });
    Connected c(server);
    std::atomic<bool> stop{false};
    c.socket.SetStopFlag(&stop);
    // Sets the flag after 100 ms, far ahead of the read's limit of 30, so an end within five
    // seconds can only come from the flag.
    std::thread stopper([&] { ::usleep(100000); stop = true; });
    char line[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(c.socket.ReadHeaderLine(line, sizeof line, 30), CBlockingSocketException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The thread writes to a local and must be joined before it is destroyed; the checks above are
    // EXPECTs, so a failure still gets here.
    stopper.join();
}
