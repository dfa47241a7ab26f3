// The telnet filter and the client's answers, over byte buffers split in every way a host's
// writes can be cut.
#include "session/net/TelnetFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telnet;

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

struct Result {
    std::string data;
    std::vector<TelnetCommand> commands;
};

// Feeds the chunks in order through one filter, as received.
Result FilterAll(const std::vector<std::string>& chunks) {
    CTelnetFilter filter;
    Result r;
    for (const auto& c : chunks) {
        std::string out;
        if (filter.Filter(c.data(), c.size(), out, r.commands))
            r.data += out;
        else
            r.data += c;
    }
    return r;
}

// The answers of a fresh connection.
std::string Answers(const Result& r, int w = 80, int h = 24, const std::string& term = "vt100") {
    return CTelnetOptions().Replies(r.commands, term, w, h);
}

}  // namespace

TEST(TelnetFilter, PlainChunkPassesWithoutCopy) {
    CTelnetFilter filter;
    std::string out = "untouched";
    std::vector<TelnetCommand> cmds;
    EXPECT_FALSE(filter.Filter("hello", 5, out, cmds));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(cmds.empty());
}

TEST(TelnetFilter, DataRules) {
    struct Case {
        const char* name;
        std::string in;
        std::string shown;
    } cases[] = {
        {"escaped 255", "a" + B({IAC, IAC}) + "b", "a" + B({255}) + "b"},
        {"CR NUL is CR", "x\r" + B({0}) + "y", "x\ry"},
        {"zero bytes removed", B({0}) + "a" + B({0, 0}) + "b", "ab"},
        {"IAC NUL is 255", B({IAC, 0}) + "z", B({255}) + "z"},
        {"IAC and a non-command byte stay text", B({IAC, 'q'}), B({IAC, 'q'})},
        {"NOP, GA, AYT never shown", "a" + B({IAC, NOP, IAC, GA, IAC, 246, IAC, 240}) + "b", "ab"},
        {"GBK text untouched", "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterAll({c.in}).data, c.shown) << c.name;
}

TEST(TelnetFilter, AnswersOfTheSupportedOptions) {
    struct Case {
        std::string in;
        std::string answer;
        int w = 80, h = 24;
    } cases[] = {
        {B({IAC, DO, TTYPE}), B({IAC, WILL, TTYPE})},
        {B({IAC, SB, TTYPE, SEND, IAC, SE}), B({IAC, SB, TTYPE, IS}) + "vt100" + B({IAC, SE})},
        {B({IAC, DO, NAWS}), B({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE}), 100, 30},
        {B({IAC, DO, NAWS}), B({IAC, WONT, NAWS})},
        // A size byte of 255 is doubled.
        {B({IAC, DO, NAWS}), B({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 255, 255, 0, 40, IAC, SE}), 255,
         40},
        {B({IAC, WILL, ECHO, IAC, WILL, SGA}), B({IAC, DO, ECHO, IAC, DO, SGA})},
        {B({IAC, DO, 39}), B({IAC, WONT, 39})},
        {B({IAC, WILL, 39}), B({IAC, DONT, 39})},
        {B({IAC, WONT, ECHO}), B({IAC, DONT, ECHO})},
        {B({IAC, DONT, BINARY}), B({IAC, WONT, BINARY})},
        {B({IAC, DO, BINARY}), B({IAC, WILL, BINARY})},
        // A request for an unsupported option's sub-negotiation gets no answer.
        {B({IAC, SB, 39, SEND, IAC, SE}), ""},
    };
    for (const auto& c : cases) {
        const Result r = FilterAll({c.in});
        EXPECT_EQ(r.data, "");
        EXPECT_EQ(Answers(r, c.w, c.h), c.answer);
    }
}

TEST(TelnetFilter, TerminalTypeIsSentAsGiven) {
    const Result r = FilterAll({B({IAC, SB, TTYPE, SEND, IAC, SE})});
    EXPECT_EQ(Answers(r, 80, 24, "xterm"), B({IAC, SB, TTYPE, IS}) + "xterm" + B({IAC, SE}));
}

// Every split point of a stream with commands gives the same text and the same answers as the
// whole stream: nothing of a command reaches the screen.
TEST(TelnetFilter, CommandsSplitAnywhereAreCarried) {
    const std::string stream = "ab" + B({IAC, WILL, ECHO}) + "c" +
                               B({IAC, SB, TTYPE, SEND, IAC, SE}) + "d" + B({IAC, IAC}) +
                               B({IAC, DO, NAWS}) + "\r" + B({0}) + "e";
    const Result whole = FilterAll({stream});
    EXPECT_EQ(whole.data, "abcd" + B({255}) + "\re");
    ASSERT_EQ(whole.commands.size(), 3u);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        const Result split = FilterAll({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(split.data, whole.data) << "cut at " << cut;
        EXPECT_EQ(split.commands, whole.commands) << "cut at " << cut;
    }
    // One byte per chunk.
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    const Result single = FilterAll(bytes);
    EXPECT_EQ(single.data, whole.data);
    EXPECT_EQ(single.commands, whole.commands);
}

TEST(TelnetFilter, LongSubnegotiationNeverShown) {
    std::string payload(CTelnetFilter::kMaxSubnegotiation * 3, 'x');
    const Result r = FilterAll({"a" + B({IAC, SB, 200}) + payload.substr(0, 700),
                                payload.substr(700) + B({IAC, SE}) + "b"});
    EXPECT_EQ(r.data, "ab");
    EXPECT_TRUE(r.commands.empty());  // too long to be kept: dropped, not answered
    // A short one with an escaped 255 inside is kept whole, the IAC IAC undone.
    const Result s = FilterAll({B({IAC, SB, 200, 1, IAC, IAC, 2, IAC, SE})});
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0], B({IAC, SB, 200, 1, 255, 2, IAC, SE}));
}

TEST(TelnetFilter, EndlessSubnegotiationGivesTheStreamBack) {
    CTelnetFilter filter;
    std::vector<TelnetCommand> cmds;
    std::string out;
    const std::string start = B({IAC, SB, 200});
    filter.Filter(start.data(), start.size(), out, cmds);
    std::string junk(CTelnetFilter::kMaxSubnegotiationSkip, 'j');
    filter.Filter(junk.data(), junk.size(), out, cmds);
    EXPECT_FALSE(filter.Pending());
    EXPECT_FALSE(filter.Filter("ok", 2, out, cmds));
}

// A hostile or broken host: random streams rich in 255, 250 and 240, cut at random places,
// give the same text and commands as uncut, and every answer stays well formed.
TEST(TelnetFilter, RandomStreamsCutAnywhereAgree) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const int alphabet[] = {IAC, IAC, SB, SE, WILL, WONT, DO, DONT, 0, 1, 24, 31, 'a', 'b', '\r'};
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        const int n = 1 + static_cast<int>(next() % 200);
        for (int i = 0; i < n; ++i)
            stream += static_cast<char>(alphabet[next() % std::size(alphabet)]);
        const Result whole = FilterAll({stream});
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t len = 1 + next() % 7;
            pieces.push_back(stream.substr(at, len));
            at += len;
        }
        const Result cut = FilterAll(pieces);
        ASSERT_EQ(cut.data, whole.data) << "round " << round;
        ASSERT_EQ(cut.commands, whole.commands) << "round " << round;
        for (const auto& c : whole.commands) {
            const std::string a = NegotiateTelnetOption(c, "vt100", 100, 30);
            if (!a.empty()) {
                EXPECT_EQ(static_cast<std::uint8_t>(a[0]), IAC);
            }
        }
    }
}
