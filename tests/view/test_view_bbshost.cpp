// A whole session against the scripted test BBS host: automatic log-in from the site's table,
// the colour GBK menu painted, the page state recognised, a key that changes the page.
#include "session/Charset.h"
#include "session/VexalView.h"

#include "ViewTestUtil.h"
#include "../bbshost/BbsHostProcess.h"

#include <gtest/gtest.h>

namespace {

class BbsHost {
public:
    bool Start(const QString& kind, const QStringList& extra = {}) {
        return m_host.Start(QStringList{"--kind", kind, "--port", "0", "--idle-timeout", "60"} + extra) > 0;
    }
    int Port() const { return m_host.Port(); }

private:
    BbsHostProcess m_host;
};

bool ScreenHas(const CVexalView& view, const char* utf8) {
    const std::string want = Utf8ToGbk(utf8);
    for (int row = 0; row < view.m_termHeight; ++row)
        if (view.m_emu.GetRowText(row).find(want) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ViewBbsHost, LogsInPaintsTheMenuAndFollowsKeys) {
    BbsHost host;
    if (!host.Start("firebird")) GTEST_SKIP() << "python3 or the test BBS host cannot start";
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
    SetFieldText(site.m_name, "bbshost-firebird");
    SetFieldText(site.m_user, "guest");
    SetFieldText(site.m_password, "secret");
    site.m_autoLoginOn = 1;
    CVexalView view(site);
    view.resize(800, 480);
    view.show();
    view.Connect();
    ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "主选单"); }, 15000))
        << view.m_emu.GetRowsText(0, 23);
    EXPECT_TRUE(view.m_connected);
    EXPECT_EQ(view.PageState(), PageMenu);
    // The title bar is painted in its colours: its background is not the screen's black.
    const QImage& img = view.BackBuffer();
    EXPECT_NE(img.pixel(2, 2) | 0xFF000000u, 0xFF000000u);
    // "B" opens the board list.
    view.OnKeyDown(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(WaitFor([&] { return view.PageState() == PageList; }, 10000))
        << view.m_emu.GetRowsText(0, 23);
}
