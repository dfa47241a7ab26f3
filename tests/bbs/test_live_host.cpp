// A walk through the test BBS host over a real loopback connection: the host splits every
// write into small pieces, the bytes go through the real emulator, and the recogniser's pair
// follows each page the keys lead to.
#include "SessionFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Owns both the child process behind m_pipe and the socket m_fd. A constructor that fails at some
// step just returns with m_fd at -1, so callers must check Ok() before Send or WaitFor.
class LiveHost {
public:
    explicit LiveHost(int kind) {
        // Port 0 leaves the choice of a free port to the system, so the real number has to be read
        // back from the host's first output line.
        const std::string command =
            std::string(VEXAL_PYTHON3) + " " + VEXAL_BBSHOST +
            " --port 0 --once --no-login --idle-timeout 30 --chunk 5 --kind " +
            std::to_string(kind);
        m_pipe = popen(command.c_str(), "r");
        if (!m_pipe) return;
        char line[64] = {};
        int port = 0;
        // fgets blocks until the host has printed its line, so connect is not tried before the
        // port is known. If the child dies or prints something else, m_fd stays -1 and the
        // destructor still reaps the process.
        if (!std::fgets(line, sizeof line, m_pipe) || std::sscanf(line, "LISTEN %d", &port) != 1)
            return;
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~LiveHost() {
        // The socket must be closed before pclose, which waits for the child to exit; with the
        // connection still open, that wait could drag on.
        if (m_fd >= 0) close(m_fd);
        if (m_pipe) pclose(m_pipe);  // the host ends with its one connection
    }
    bool Ok() const { return m_fd >= 0; }
    void Send(const std::string& keys) {
        // A short write counts as a failure too. The assertion returns from Send only, so the
        // caller carries on with its next statement.
        ASSERT_EQ(write(m_fd, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Feeds what arrives until the host falls quiet with the pair on screen (or, once set,
    // until any pass produced the state). False after five seconds.
    bool WaitFor(TestSession& s, int state, int sub, bool anyPass = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            // 150 ms without data counts as quiet. Judging the pair earlier could accept a
            // half-drawn page, because one screen arrives in many small pieces.
            if (poll(&p, 1, 150) > 0) {
                char buf[4096];
                const ssize_t n = read(m_fd, buf, sizeof buf);
                // End of stream or a read error ends the wait at once, even if the pair was seen
                // before.
                if (n <= 0) return false;
                s.m_emu.Feed(StripTelnet(std::string(buf, std::size_t(n))));
                // Remembers a pair that holds for one pass only, such as a message page that the
                // next piece of output already replaces.
                seen = seen || (s.m_status.m_state == state && s.m_status.m_subState == sub);
                continue;
            }
            if (anyPass ? seen : (s.m_status.m_state == state && s.m_status.m_subState == sub))
                return true;
        }
        return false;
    }

private:
    // The host only offers options (IAC WILL x) before it draws anything.
    std::string StripTelnet(const std::string& data) {
        std::string out;
        // The unsigned type matters: as a signed char the byte 0xFF would be -1 and never equal
        // 255.
        for (unsigned char c : data) {
            // The count lives in a member because a read may end inside an option. If one read
            // ends after FF FB, m_iacLeft is 1, and the next call drops the option byte and keeps
            // what follows.
            if (m_iacLeft > 0) {
                --m_iacLeft;
                continue;
            }
            if (c == 255) {
                m_iacLeft = 2;
                continue;
            }
            out.push_back(char(c));
        }
        return out;
    }

    FILE* m_pipe = nullptr;
    int m_fd = -1;
    int m_iacLeft = 0;
};

struct Step {
    const char* keys;
    int state;
    int sub;
};

// A failed ASSERT leaves Walk, while a failed step is only reported and the walk goes on, so one
// wrong page can make the later steps fail as well.
void Walk(int kind, const std::vector<Step>& steps) {
    LiveHost host(kind);
    ASSERT_TRUE(host.Ok()) << "the test BBS host did not start";
    TestSession s(kind);
    ASSERT_TRUE(host.WaitFor(s, 1, 300)) << "main menu";
    for (const Step& step : steps) {
        host.Send(step.keys);
        EXPECT_TRUE(host.WaitFor(s, step.state, step.sub, step.state == PageMessage))
            << "kind " << kind << " after '" << step.keys << "': " << s.m_status.m_state << "/"
            << s.m_status.m_subState;
    }
}

TEST(LiveHost, FireBirdWalk) {
    Walk(1, {{"B", 2, 101},
             {"\r", 2, 100},
             {"\r", 3, 300},
             {" ", 3, 300},
             {" ", 4, 200},
             {"\r", 4, 201},
             {"x", 2, 100},
             {"\x10", 8, 300},
             {"hello\r", 7, 300},
             {"\x17", 9, 300},
             {"s", 2, 100},
             {"q", 2, 101},
             {"q", 1, 300},
             {"W", 10, 300},
             {"\r", 1, 300},
             {"C", 5, 300},
             {"\x04", 1, 300}});
}

// "\x1b[B\r" is cursor down and Enter, which opens the second entry of the digest list rather than
// the first.
TEST(LiveHost, MapleWalk) {
    Walk(2, {{"B", 2, 101},
             {"\r", 2, 100},
             {"\r", 3, 300},
             {" ", 3, 300},
             {" ", 3, 300},
             {" ", 4, 200},
             {"q", 2, 100},
             {"q", 2, 101},
             {"q", 1, 300},
             {"E", 2, 102},
             {"\x1b[B\r", 3, 300},
             {"q", 2, 102},
             {"q", 1, 300},
             {"T", 6, 300},
             {"\x03", 1, 300},
             {"W", 10, 300}});
}

// Here the article passes through 3/203, its last page, before the end page 4/202; the Maple walk
// goes straight from 3/300 to its end page.
TEST(LiveHost, KbsWalk) {
    Walk(3, {{"E", 2, 102},
             {"\x1b[B\r", 3, 300},
             {" ", 3, 300},
             {" ", 3, 203},
             {" ", 4, 202},
             {"q", 2, 102},
             {"q", 1, 300},
             {"U", 2, 103},
             {"q", 1, 300},
             {"V", 9, 300},
             {"x", 1, 300},
             {"G", 9, 300}});
}

}  // namespace
