// SSH sites in a real session view, against sshd whose account runs the scripted test BBS.
#include "session/VexalView.h"

#include "session/Charset.h"
#include "session/SiteRecord.h"

#include "../view/ViewTestUtil.h"
#include "SshdServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Kept in GBK because the emulator's rows are searched as GBK bytes.
const std::string kMenu = Utf8ToGbk("主选单");

std::string ScreenOf(const CVexalView& view) {
    std::string all;
    // The newline after each row keeps a search text from matching across the end of one row and
    // the start of the next.
    for (int row = 0; row < view.m_termHeight; ++row) all += view.m_emu.GetRowText(row) + "\n";
    return all;
}

bool WaitScreen(const CVexalView& view, const std::string& text, int ms = 15000) {
    return WaitFor([&] { return ScreenOf(view).find(text) != std::string::npos; }, ms);
}

// The chunk with the log-in marker ends plink's prompt watching and is not offered to the
// auto-login table, so the "press any key" page after it waits for the user's key.
bool WaitMenuAfterWelcome(CVexalView& view, int ms = 20000) {
    if (!WaitScreen(view, Utf8ToGbk("上次连线时间"), ms)) return false;
    // The menu may come without a key press, so it gets 1.5 seconds before Enter is sent; an Enter
    // sent at once could land in the menu itself.
    if (WaitScreen(view, kMenu, 1500)) return true;
    view.Send("\r", 1);
    return WaitScreen(view, kMenu, 8000);
}

// One sshd serves the whole suite, while each test opens its own view. Start's outcome is not
// checked in the suite setup; SetUp asks Up() and skips the test when the server is not there.
class ViewSsh : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sshd = new SshdServer;
        s_sshd->Start("view", "vexalbbs", "Pa55word", TestsDir() + "/bbshost/bbshost.py", "--stdio --kind 1");
    }
    static void TearDownTestSuite() {
        delete s_sshd;
        s_sshd = nullptr;
    }
    void SetUp() override {
        if (!s_sshd->Up()) GTEST_SKIP() << "sshd test peer could not start (needs root and openssh-server)";
    }
    void TearDown() override {
        // A hook may hold references to locals of the test body, which are gone by now, so it is
        // cleared before the session is stopped.
        CVexalView::s_askUserPassHook = nullptr;
        // There is no view when SetUp skipped the test, since TearDown runs even then.
        if (m_view) m_view->StopSsh();
    }

    // An SSH site of the FireBird kind with the built-in auto-login table.
    CVexalView& Open(const std::string& user, const std::string& password) {
        SiteRecord site;
        site.InitFromUrl("127.0.0.1:" + std::to_string(s_sshd->Port()), 22, 1);
        site.m_ssh = 1;
        SetFieldText(site.m_user, user);
        SetFieldText(site.m_password, password);
        site.m_autoLoginOn = 1;
        site.m_autoLogin.LoadDefaults(1);
        // A second Open in one test replaces the view, so a reference returned by the first is
        // dead afterwards.
        m_view = std::make_unique<CVexalView>(site, nullptr);
        m_view->resize(800, 480);
        m_view->Connect();
        return *m_view;
    }
    // The host-key question is the user's to answer, typed in the window.
    void AcceptHostKey(CVexalView& view) {
        // If the question does not appear within 8 seconds the test simply goes on, as when the
        // key is already known.
        if (WaitScreen(view, "Store key in cache?", 8000)) view.Send("y\r", 2);
    }

    static inline SshdServer* s_sshd = nullptr;
    std::unique_ptr<CVexalView> m_view;
};

TEST_F(ViewSsh, LogsInWithTheSiteAccountAndTheBbsTable) {
    int asked = 0;
    // The hook counts its calls and returns 1; with a complete account in the site it is expected
    // not to run at all.
    CVexalView::s_askUserPassHook = [&](std::string&, std::string&, int&) { return ++asked, 1; };
    CVexalView& view = Open("vexalbbs", "Pa55word");
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_EQ(asked, 0) << "the site's account answers the first prompt";
    EXPECT_TRUE(view.m_connected);
}

TEST_F(ViewSsh, AsksTheUserWhenThePasswordIsMissingOrWrong) {
    std::vector<int> states;
    CVexalView::s_askUserPassHook = [&](std::string& user, std::string& password, int& state) {
        states.push_back(state);
        EXPECT_EQ(user, "vexalbbs");
        // The state is recorded first, so the size is 1 on the first call: that one answers with a
        // wrong password and the next with the right one.
        password = states.size() == 1 ? "wrong" : "Pa55word";
        return 0;
    };
    CVexalView& view = Open("vexalbbs", "");
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    // The first question comes with state 0, and the one after the refused password with state 1.
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

TEST_F(ViewSsh, AbandonClosesAndServerGoneEndsTheSession) {
    CVexalView::s_askUserPassHook = [](std::string&, std::string&, int& state) {
        state = 100;
        return 2;
    };
    {
        // The empty password makes the session ask, which brings the hook and its refusal into
        // play.
        CVexalView& view = Open("vexalbbs", "");
        int closed = 0;
        QObject::connect(&view, &CVexalView::sessionClosed, [&] { ++closed; });
        AcceptHostKey(view);
        ASSERT_TRUE(WaitFor([&] { return closed > 0; }, 15000)) << GbkToUtf8(ScreenOf(view));
        EXPECT_FALSE(view.m_connected);
    }
    // From here the site's own account must log in, without a hook to abandon the session.
    CVexalView::s_askUserPassHook = nullptr;
    CVexalView& view = Open("vexalbbs", "Pa55word");
    int closed = 0;
    QObject::connect(&view, &CVexalView::sessionClosed, [&] { ++closed; });
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    // The server is killed only after the menu is up, so the close counted below comes from an
    // established session. The server is shared by the suite, so a later test could not count on
    // finding it running.
    s_sshd->Kill();
    EXPECT_TRUE(WaitFor([&] { return closed > 0; }, 15000)) << GbkToUtf8(ScreenOf(view));
    EXPECT_FALSE(view.m_connected);
}

}  // namespace
