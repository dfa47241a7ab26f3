// The session window list and the command-line rules, without any window.
#include "shell/app/CommandLine.h"
#include "shell/frame/SessionWindowList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Distinct fake frame pointers: the list never dereferences them.
CChildFrame* Frame(int n) {
    return reinterpret_cast<CChildFrame*>(static_cast<std::uintptr_t>(0x1000 + 16 * n));
}

std::vector<int> Order(const SessionWindowList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.m_count; ++i)
        out.push_back(
            static_cast<int>((reinterpret_cast<std::uintptr_t>(list.m_windows[i]) - 0x1000) / 16));
    return out;
}

class SessionListTest : public ::testing::Test {
protected:
    void SetUp() override { g_sessionSerial = 1; }
    SessionWindowList list;
};

TEST_F(SessionListTest, SerialsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(list.Add(Frame(1)), 0);
    EXPECT_EQ(list.m_serials[0], 1);
    EXPECT_EQ(list.Remove(Frame(1)), 0);
    EXPECT_EQ(list.Add(Frame(2)), 0);
    EXPECT_EQ(list.m_serials[0], 2);
    EXPECT_EQ(list.IndexOfSerial(1), -1);
    EXPECT_EQ(list.IndexOfSerial(2), 0);
    // Never issued, zero and negative serials are refused.
    EXPECT_EQ(list.IndexOfSerial(3), -1);
    EXPECT_EQ(list.IndexOfSerial(0), -1);
    EXPECT_EQ(list.IndexOfSerial(-5), -1);
    // A window is listed once.
    EXPECT_EQ(list.Add(Frame(2)), -1);
    EXPECT_EQ(list.m_count, 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST_F(SessionListTest, HoldsAtMostTwoHundredWindows) {
    for (int i = 0; i < SessionWindowList::kMaxWindows; ++i) ASSERT_EQ(list.Add(Frame(i)), i);
    EXPECT_TRUE(list.IsFull());
    EXPECT_EQ(list.Add(Frame(500)), -1);
    EXPECT_EQ(list.m_count, 200);
    EXPECT_EQ(g_sessionSerial, 201);  // the refused window took no serial
}

TEST_F(SessionListTest, RemovingShiftsEntriesAndClearsTheLastSlot) {
    for (int i = 1; i <= 3; ++i) list.Add(Frame(i));
    list.m_active = 0;
    EXPECT_EQ(list.Remove(Frame(1)), 0);
    EXPECT_EQ(list.m_active, -1);  // the active window at index 0 leaves no active entry
    EXPECT_EQ(Order(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.m_serials[0], 2);
    EXPECT_EQ(list.m_windows[2], nullptr);
    EXPECT_EQ(list.m_serials[2], 0);
    EXPECT_EQ(list.Remove(Frame(9)), 2);  // not listed: the count
    list.Remove(Frame(2));
    list.Remove(Frame(3));
    EXPECT_EQ(list.m_active, -1);
    EXPECT_EQ(list.m_count, 0);
}

TEST_F(SessionListTest, MovesAndRotatesAtTheEnds) {
    struct Case {
        int count, active, steps;
        std::vector<int> order;
        int index;
    };
    const Case cases[] = {
        {3, 0, -1, {2, 3, 1}, 2},  // A, B, C with A moved left: B, C, A
        {3, 2, +1, {3, 1, 2}, 0},  // the last one moved right becomes the first
        {3, 1, +1, {1, 3, 2}, 2},  // neighbours swap
        {3, 1, -1, {2, 1, 3}, 0},
        {2, 0, -1, {2, 1}, 1},  // two windows: moving the first one left swaps them
        {2, 1, +1, {2, 1}, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        SessionWindowList l;
        for (int i = 1; i <= c.count; ++i) l.Add(Frame(i));
        l.m_active = c.active;
        EXPECT_EQ(l.MoveBy(c.active, c.steps), c.index)
            << c.count << " " << c.active << " " << c.steps;
        EXPECT_EQ(Order(l), c.order);
        EXPECT_EQ(l.m_active, c.index);
        // Serials travel with their windows.
        for (int i = 0; i < l.m_count; ++i) EXPECT_EQ(l.m_serials[i], Order(l)[i]);
    }
}

TEST_F(SessionListTest, MovesThatDoNothing) {
    list.Add(Frame(1));
    EXPECT_EQ(list.MoveBy(0, 1), 1);  // fewer than two entries
    list.Add(Frame(2));
    EXPECT_EQ(list.MoveBy(0, 0), 0);  // no steps
    EXPECT_EQ(list.MoveBy(5, 1), 1);  // outside the list
    list.m_active = 1;
    EXPECT_EQ(list.MoveOne(0, true), 0);  // only the active entry moves
    EXPECT_EQ(Order(list), (std::vector<int>{1, 2}));
}

TEST(CommandLine, ClassifiesTheArgument) {
    struct Case {
        const char* arg;
        CommandLineAction::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"", CommandLineAction::None, ""},
        {"bbs://bbs.example.net:2323/", CommandLineAction::Address, "bbs://bbs.example.net:2323/"},
        {"BBS://127.0.0.1", CommandLineAction::Address, "BBS://127.0.0.1"},
        {"Telnet://10.0.0.1:23", CommandLineAction::Address, "Telnet://10.0.0.1:23"},
        {"bbs://Newsmth/", CommandLineAction::SiteName, "Newsmth"},
        {"bbs://\xcb\xae\xc4\xbe.\xc7\xe5\xbb\xaa", CommandLineAction::SiteName,
         "\xcb\xae\xc4\xbe.\xc7\xe5\xbb\xaa"},
        {"\xcb\xae\xc4\xbe", CommandLineAction::SiteName, "\xcb\xae\xc4\xbe"},
        // Hostile URLs from a web page never reach a connection.
        {"bbs://-oProxyCommand=x.y", CommandLineAction::Invalid, "bbs://-oProxyCommand=x.y"},
        {"bbs://a.b:23x", CommandLineAction::Invalid, "bbs://a.b:23x"},
        {"bbs://a.b:99999", CommandLineAction::Invalid, "bbs://a.b:99999"},
        {"bbs://a b.c", CommandLineAction::Invalid, "bbs://a b.c"},
        {"bbs://a.b\n:23", CommandLineAction::Invalid, "bbs://a.b\n:23"},
        {"telnet://-l.root", CommandLineAction::Invalid, "telnet://-l.root"},
        {"telnet://", CommandLineAction::Invalid, "telnet://"},
    };
    for (const Case& c : cases) {
        const CommandLineAction action = ClassifyCommandLineArgument(c.arg);
        EXPECT_EQ(action.kind, c.kind) << c.arg;
        EXPECT_EQ(action.text, c.text) << c.arg;
    }
}

TEST(CommandLine, ParsesHostAndPort) {
    UrlHostPort out;
    ASSERT_TRUE(ParseAddressUrl("bbs://bbs.example.net:2323/", &out));
    EXPECT_EQ(out.host, "bbs.example.net");
    EXPECT_EQ(out.port, 2323);
    ASSERT_TRUE(ParseAddressUrl("telnet://[::1]:2424", &out));
    EXPECT_EQ(out.host, "::1");
    EXPECT_EQ(out.port, 2424);
    ASSERT_TRUE(ParseAddressUrl("telnet://::1", &out));  // the same host as "telnet://[::1]"
    EXPECT_EQ(out.host, "::1");
    EXPECT_EQ(out.port, 23);
    ASSERT_TRUE(ParseAddressUrl("bbs://10.1.2.3", &out));
    EXPECT_EQ(out.port, 23);
    EXPECT_FALSE(ParseAddressUrl("bbs://a.b:0"));
    EXPECT_FALSE(ParseAddressUrl("bbs://a.b:"));
    EXPECT_FALSE(ParseAddressUrl("bbs://a.b/path/"));
    EXPECT_FALSE(ParseAddressUrl("http://a.b"));
}

}  // namespace
