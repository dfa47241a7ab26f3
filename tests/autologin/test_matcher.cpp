#include "session/core/LoginPromptTable.h"
#include "session/core/Options.h"
#include "session/core/SiteRecord.h"
#include "session/term/VexalSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A session that keeps what the matcher sends.
class RecordingSock : public CVexalSession {
public:
    std::vector<std::string> sent;
    int Send(const char* data, int length, int) override {
        sent.emplace_back(data, static_cast<std::size_t>(length));
        return length;
    }
};

struct Matcher : ::testing::Test {
    SiteRecord site;
    RecordingSock sock;
    void SetUp() override {
        site.InitFromUrl("bbs.example.org:2323", 23, 1);
        SetFieldText(site.m_user, "guest");
        SetFieldText(site.m_password, "p\\w%U");
        site.m_autoLogin.m_owner = &site;
        g_options.RepeatUserName = true;
    }
    void Feed(LoginPromptTable& table, std::string chunk, bool allowAll = true) {
        chunk.push_back('\0');  // room for the terminator
        table.MatchAndReply(chunk.data(), static_cast<int>(chunk.size() - 1), &sock, allowAll);
    }
};

TEST_F(Matcher, BbsDefaultsLogInAndSwitchOff) {
    LoginPromptTable& t = site.m_autoLogin;
    t.LoadDefaults(1);
    Feed(t, "\x1b[1;1H\xc7\xeb\xca\xe4\xc8\xeb\xb4\xfa\xba\xc5: ");   // 请输入代号
    Feed(t, "\xc7\xeb\xca\xe4\xc8\xeb\xc3\xdc\xc2\xeb: ");            // 请输入密码:
    Feed(t, "\xc9\xcf\xb4\xce\xc1\xac\xcf\xdf\xca\xb1\xbc\xe4 ...");  // 上次连线时间
    // The password is inserted as it stands: its backslash and "%U" are not expanded again.
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"guest\n", "p\\w%U\n", "\n"}));
    Feed(t, "\x1b[H\x1b[J\xd6\xf7\xd1\xa1\xb5\xa5");  // 主选单
    EXPECT_EQ(t.m_count, 0);                          // "%e" ended the automatic log-in
    Feed(t, "\xc7\xeb\xca\xe4\xc8\xeb\xb4\xfa\xba\xc5: ");
    EXPECT_EQ(sock.sent.size(), 3u);
}

// A site shows its "press any key" pages before the menu, as many as it has: each takes one
// Enter, also where it names the last log-in on the same page; the menu ends the log-in.
TEST_F(Matcher, BbsDefaultsPassEveryContinuePageBeforeTheMenu) {
    const std::string more =
        "\x1b[H\x1b[J\xb0\xb4\xc8\xce\xba\xce\xbc\xfc\xbc\xcc\xd0\xf8 ..";  // 按任何键继续
    const std::string last = "\xc9\xcf\xb4\xce\xc1\xac\xcf\xdf\xca\xb1\xbc\xe4";  // 上次连线时间
    const std::string menu = "\x1b[H\x1b[J\xd6\xf7\xd1\xa1\xb5\xa5";              // 主选单
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::size_t enters;
    } cases[] = {
        // KBS: a welcome page, the last log-in drawn under it (it waits for a key), then the
        // page's prompt drawn again.
        {"KBS", {more, "\x1b[22B" + last + " Wed", "\x1b[A\r\x1b[K\n" + more.substr(6), menu}, 3},
        {"both on one page", {more, more + "\r\n" + last, menu}, 2},
        // YTHT: two pages, then the last-login page without the word.
        {"YTHT", {more, more, "\x1b[H\x1b[J" + last, menu}, 3},
    };
    for (const Case& c : cases) {
        sock.sent.clear();
        LoginPromptTable& t = site.m_autoLogin;
        t.LoadDefaults(3);
        t.ForgetAnswers();
        for (const std::string& chunk : c.chunks) Feed(t, chunk);
        EXPECT_EQ(sock.sent, std::vector<std::string>(c.enters, "\n")) << c.name;
        EXPECT_EQ(t.m_count, 0) << c.name;
    }
}

// A table whose end never shows stops answering after a log-in's worth of answers; entries
// that act always are not counted.
TEST_F(Matcher, ALogInThatNeverEndsStopsAnswering) {
    LoginPromptTable& t = site.m_autoLogin;
    t.Clear();
    t.AddOrReplace("!always", "a", true);
    t.AddOrReplace("more", "\\n", true);
    for (int i = 0; i < 3 * LoginPromptTable::kMaxLoginAnswers; ++i) {
        Feed(t, "\x1b[2Jmore");
        Feed(t, "\x1b[2Jalways");
    }
    EXPECT_EQ(std::count(sock.sent.begin(), sock.sent.end(), "\n"),
              LoginPromptTable::kMaxLoginAnswers);
    EXPECT_EQ(t.m_count, 0);
    t.m_count = 2;
    t.ForgetAnswers();  // a new connection answers again
    sock.sent.clear();
    Feed(t, "\x1b[2Jmore");
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"\n"}));
}

TEST_F(Matcher, PlaceholdersEscapesAndStop) {
    LoginPromptTable& t = site.m_autoLogin;
    t.Clear();
    t.AddOrReplace("host?", "%A:%p^M\\e", false);
    t.AddOrReplace("HOST?", "%a %P", true);  // same prompt in another case: replaced
    t.AddOrReplace("st?", "x", false);
    ASSERT_EQ(t.m_count, 2);
    Feed(t, "which host?");
    EXPECT_EQ(sock.sent,
              (std::vector<std::string>{"bbs.example.org 2323"}));  // stop ended the scan
}

TEST_F(Matcher, BangEntriesActWithoutAutoLoginAndWithoutAccount) {
    LoginPromptTable& t = site.m_autoLogin;
    t.Clear();
    t.AddOrReplace("!continue", "\\r", false);
    t.AddOrReplace("login:", "%U\\n", false);
    Feed(t, "login:", false);
    Feed(t, "press continue", false);
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"\r"}));
    sock.sent.clear();
    SetFieldText(site.m_user, "");
    SetFieldText(site.m_password, "");
    Feed(t, "\x1b[2Jlogin:", true);  // no account: only "!" entries act
    Feed(t, "press continue", true);
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"\r"}));
}

TEST_F(Matcher, APromptDrawnAgainBeforeTheHostReactedIsNotAnsweredAgain) {
    const std::string id = "\xc7\xeb\xca\xe4\xc8\xeb\xb4\xfa\xba\xc5: ";    // 请输入代号
    const std::string pass = "\xc7\xeb\xca\xe4\xc8\xeb\xc3\xdc\xc2\xeb: ";  // 请输入密码:
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> sent;
    } cases[] = {
        {"redrawn", {id, "\x1b[21;1H\x1b[K" + id}, {"guest\n"}},
        {"redrawn, then the next field in the same chunk",
         {id, "\x1b[K" + id + "guest\r\n" + pass},
         {"guest\n", "p\\w%U\n"}},
        {"shown again after a cleared screen", {id, "\x1b[H\x1b[2J" + id}, {"guest\n", "guest\n"}},
        {"shown again after the password prompt",
         {id, pass, id},
         {"guest\n", "p\\w%U\n", "guest\n"}},
    };
    for (const Case& c : cases) {
        sock.sent.clear();
        LoginPromptTable& t = site.m_autoLogin;
        t.LoadDefaults(1);
        t.ForgetAnswers();
        for (const std::string& chunk : c.chunks) Feed(t, chunk);
        EXPECT_EQ(sock.sent, c.sent) << c.name;
    }
}

TEST_F(Matcher, APromptTheHostDrewAndLeftWithinTheChunkIsNotAnswered) {
    const std::string id = "\xc7\xeb\xca\xe4\xc8\xeb\xb4\xfa\xba\xc5: ";    // 请输入代号
    const std::string pass = "\xc7\xeb\xca\xe4\xc8\xeb\xc3\xdc\xc2\xeb: ";  // 请输入密码:
    const std::string error = "\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3\r\n";       // 密码错误
    const std::string more = "\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xbc\xcc\xd0\xf8";  // 按任意键继续
    // After the password a Maple-family host redraws its log-in screen with the answers filled
    // in, clears it (home, then erase below) and draws the welcome page, all in one write.
    const std::string redrawn = "\x1b[H\x1b[JBanner\r\n" + id + "\x1b[0;7mguest     \x1b[m\n\r" +
                                pass + "\n\r\x1b[H\x1b[JWelcome\r\n" + more;
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> sent;
    } cases[] = {
        {"log-in screen redrawn before the welcome page",
         {id, pass, redrawn},
         {"guest\n", "p\\w%U\n", "\n"}},
        // The same drawing cut by the network: where the chunk ends at the password prompt, or
        // between the filled-in name and it, the password is not typed a second time.
        {"log-in screen redrawn, cut after its password prompt",
         {id, pass, "\x1b[H\x1b[JBanner\r\n" + id + "\x1b[0;7mguest     \x1b[m\n\r" + pass,
          "\n\r\x1b[H\x1b[JWelcome\r\n" + more},
         {"guest\n", "p\\w%U\n", "\n"}},
        {"log-in screen redrawn, cut after its filled-in name",
         {id, pass, "\x1b[H\x1b[JBanner\r\n" + id + "\x1b[0;7mguest     \x1b[m\n\r",
          pass + "\n\r\x1b[H\x1b[JWelcome\r\n" + more},
         {"guest\n", "p\\w%U\n", "\n"}},
        {"a name prompt with another name in its field still asks",
         {id + "guesthouse"},
         {"guest\n"}},
        {"prompt redrawn, then cleared", {id + "\x1b[2J" + more}, {"\n"}},
        {"erase below the prompt keeps it asked", {"\x1b[21;1H" + id + "\x1b[J"}, {"guest\n"}},
        {"the error before the prompt drawn again ends the log-in",
         {id, pass, error + id},
         {"guest\n", "p\\w%U\n"}},
    };
    for (const Case& c : cases) {
        sock.sent.clear();
        LoginPromptTable& t = site.m_autoLogin;
        t.LoadDefaults(1);
        t.ForgetAnswers();
        for (const std::string& chunk : c.chunks) Feed(t, chunk);
        EXPECT_EQ(sock.sent, c.sent) << c.name;
    }
}

TEST_F(Matcher, ConvertedSitesMatchTheShownTextAndReplyThroughTheInputConversion) {
    // A BIG5 site shown in GB and typed in BIG5: its prompt 請輸入代號 arrives as BIG5, the
    // table holds the GB form, and a Chinese user id 许 goes out as BIG5 B3 5C.
    site.m_display.m_displayConversion = DisplayBig5ToGb;
    site.m_display.m_inputConversion = InputGbToBig5;
    SetFieldText(site.m_user, "\xd0\xed");
    LoginPromptTable& t = site.m_autoLogin;
    t.LoadDefaults(2);
    const std::string big5 = "\xbd\xd0\xbf\xe9\xa4J\xa5N\xb8\xb9: ";
    t.MatchReceived(big5.data(), static_cast<int>(big5.size()), &sock, true);
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"\xb3\x5c\n"}));
    // The telnet proxy's table sees and answers the bytes as they are.
    LoginPromptTable proxy;
    proxy.m_owner = &site;
    proxy.AddOrReplace("\xbd\xd0", "%U", true);
    sock.sent.clear();
    proxy.MatchReceived(big5.data(), static_cast<int>(big5.size()), &sock, true);
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"\xd0\xed"}));
}

TEST_F(Matcher, UserNameOnceWhenNotRepeated) {
    g_options.RepeatUserName = false;
    LoginPromptTable& t = site.m_autoLogin;
    t.Clear();
    t.AddOrReplace("login:", "%U\\n", true);
    t.AddOrReplace("again", "y", false);
    Feed(t, "login:");
    Feed(t, "login: again");  // user already sent: that entry is skipped, the scan goes on
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"guest\n", "y"}));
    EXPECT_EQ(t.m_userSent, 1u);
}

TEST_F(Matcher, NulInsideChunkDoesNotHideLaterPrompt) {
    LoginPromptTable& t = site.m_autoLogin;
    t.LoadDefaults(0);
    Feed(t, std::string("Welcome\r\0\nlogin:", 16));
    EXPECT_EQ(sock.sent, (std::vector<std::string>{"guest\n"}));
}

TEST_F(Matcher, NoOwnerOrEmptyTableSendsNothing) {
    LoginPromptTable t;
    t.LoadDefaults(0);
    Feed(t, "login:");  // no owner
    site.m_autoLogin.Clear();
    Feed(site.m_autoLogin, "login:");
    EXPECT_TRUE(sock.sent.empty());
}

}  // namespace
