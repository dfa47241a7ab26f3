// The query encoder and what the open-URL dialog's buttons do with a text.
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "web/UrlActions.h"
#include "web/UrlEncode.h"

#include <gtest/gtest.h>

namespace {

// Feeds tables of texts to the encoder and to the functions behind the dialog's buttons, and
// compares what comes out. The fixture replaces the hooks in g_linkHooks, so program starts and
// sessions are noted in the started list instead of happening. An empty list therefore shows that
// a text was refused before anything was launched.
TEST(UrlEncode, EncodesUnsafeBlankAndHighBytes) {
    struct Case {
        std::string in, out;
    };
    // Encoding goes byte by byte: the two bytes C4 E3 give two escapes. A blank becomes %20 and a
    // plus %2B, so they stay distinct. The explicit length 3 keeps the NUL byte in the string.
    const Case cases[] = {
        {"a b+c", "a%20b%2Bc"},
        {"\xC4\xE3", "%C4%E3"},
        {"Az09-._", "Az09-._"},
        {"~{|}\x7F", "%7E%7B%7C%7D%7F"},
        {"\"<>%\\^[]`+$,@:;/!#?=&",
         "%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26"},
        {std::string("\t\n\0", 3), "%09%0A%00"},
        {"", ""},
    };
    CURLEncode encoder;
    for (const Case& c : cases) EXPECT_EQ(encoder.Encode(c.in), c.out) << c.in;
    // Radix 16 is padded to two digits, as an escape needs: 5 gives 05.
    EXPECT_EQ(encoder.ToRadix(5, 16), "05");
    EXPECT_EQ(encoder.ToRadix(255, 16), "FF");
    EXPECT_EQ(encoder.ToRadix(9, 2), "1001");
}

class UrlDialogActions : public ::testing::Test {
protected:
    void SetUp() override {
        g_options = VexalOptions();
        g_options.AutoURLHeader = true;
        g_options.FtpProg = "0";
        g_linkHooks = LinkHooks();
        // Program and arguments go into one flat list, in order.
        g_linkHooks.startProgram = [this](const std::string& program,
                                          const std::vector<std::string>& args) {
            started.push_back(program);
            for (const std::string& a : args) started.push_back(a);
            return true;
        };
        g_linkHooks.connectAddress = [this](const std::string& address, int port, int) {
            started.push_back("session " + address + ":" + std::to_string(port));
        };
    }
    // The hooks capture this, so they must be dropped before the fixture is destroyed.
    void TearDown() override { g_linkHooks = LinkHooks(); }
    std::vector<std::string> started;
};

TEST_F(UrlDialogActions, HttpOpensOnlyWebAddresses) {
    struct Case {
        const char* text;
        bool autoHeader;
        const char* target;
    };
    const Case cases[] = {
        {"www.example.org/a", true, "http://www.example.org/a"},
        {"https://x.org", true, "https://x.org"},
        {"www.example.org", false, ""},   // no scheme and no header: not a web address
        {"a b.c", true, ""},              // a blank: left as it is, so never opened
        {"/usr/bin/xterm", true, ""},     // a local program
        {"-e.sh", true, "http://-e.sh"},  // only ever as part of a web address
        {"FTP://x.org", true, ""},
        {"telnet://x.org", true, ""},
        {"mailto:a@b.c", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // Set for each row, because the same kind of text gives a target or none depending on it.
        g_options.AutoURLHeader = c.autoHeader;
        EXPECT_EQ(UrlDlgHttpTarget(c.text), c.target) << c.text;
    }
    g_options.AutoURLHeader = true;
    EXPECT_FALSE(UrlDlgOpenHttp("/usr/bin/xterm"));
    EXPECT_TRUE(started.empty());
}

TEST_F(UrlDialogActions, ButtonsRefuseOrOpenBySchemes) {
    EXPECT_FALSE(UrlDlgOpenInIE("FTP://x.org"));
    EXPECT_FALSE(UrlDlgOpenInIE("mailto:a@b.c"));
    EXPECT_FALSE(UrlDlgOpenTelnet("http://x.org"));
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(UrlDlgOpenTelnet("bbs.example.org"));
    EXPECT_TRUE(UrlDlgOpenLink("telnet://h:2323"));
    // The final :23 in both entries is the port argument. The link reaches the hook whole, with
    // its own 2323 still inside the address text.
    EXPECT_EQ(started, (std::vector<std::string>{"session bbs.example.org:23",
                                                 "session telnet://h:2323:23"}));
}

}  // namespace
