// What the view does after each parse pass of its emulator, before the pass's rows are
// painted: the selection goes unless the option keeps it, and IP addresses in the changed rows
// get their location, which the next chunk takes away before it is written.
#include "session/core/Options.h"
#include "session/view/VexalView.h"

#include "ViewTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct OfflineView {
    const VexalOptions saved = g_options;
    std::unique_ptr<CVexalView> view;

    OfflineView() {
        SiteRecord site;
        SetFieldText(site.m_name, "after-pass");
        view = std::make_unique<CVexalView>(site);
        view->LoadViewSiteOptions(true);
        view->Session().m_emu.Reset();
        view->Session().m_started = 1;
        view->resize(640, 384);
        view->show();
        // Painted once, as a view on the screen is.
        WaitFor([&] { return view->HasBackBuffer() && !view->RepaintPending(); });
    }
    ~OfflineView() {
        CVexalView::s_mouseHooks.ipLocation = nullptr;
        g_options = saved;
    }
    // The options as the view hands them to its emulator.
    void Apply() { view->Session().ApplySiteToEmulator(); }
    std::string Row(int row) const {
        const std::string text = view->Session().m_emu.GetRowText(row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST(ViewAfterPass, NewTextDropsTheSelectionUnlessTheOptionKeepsIt) {
    for (const bool stay : {false, true}) {
        OfflineView v;
        g_options.SelectStay = stay;
        v.Apply();
        const int anchor[2] = {2, 3}, cell[2] = {10, 5};
        v.view->ExtendBlockSelection(anchor, cell, anchor);
        ASSERT_TRUE(v.view->HasSelection());
        v.view->Session().m_emu.Feed("x");
        EXPECT_EQ(v.view->HasSelection(), stay) << "SelectStay " << stay;
    }
}

TEST(ViewAfterPass, IpAddressesAreMarkedAndPutBackBeforeTheNextChunk) {
    OfflineView v;
    g_options.ShowIPAuto = true;
    g_options.BakAutoIP = true;
    g_options.AutoFromIP = false;
    v.Apply();
    CVexalView::s_mouseHooks.ipLocation = [](const std::string&) { return std::string("LAN"); };
    v.view->Session().m_emu.Feed("from 10.0.0.1");
    const std::string marked = v.Row(0);
    ASSERT_NE(marked, "from 10.0.0.1");
    // The next chunk finds the row's own text again, and the row is marked once more.
    v.view->Session().m_emu.Feed("\x1b[3;1Hz");
    EXPECT_EQ(v.Row(0), marked);
    EXPECT_EQ(v.Row(2), "z");
    // Without the option the marks stay away: the row shows what the host sent.
    g_options.ShowIPAuto = false;
    v.Apply();
    v.view->Session().m_emu.Feed("\x1b[4;1Hy");
    EXPECT_EQ(v.Row(0), "from 10.0.0.1");
}

}  // namespace
