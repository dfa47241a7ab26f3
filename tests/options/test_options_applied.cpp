// The options command of a running main frame: the sheet opens from the menu command, and an
// option changed on OK reaches every open session at once; the sheet and the frame show the
// program's icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/OptAdvPage.h"
#include "shell/wiring/OptionsShell.h"
#include "settings/OptionsSheet.h"
#include "settings/TreeOptionsCtrl.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

namespace fs = std::filesystem;

namespace {

TEST(OptionsApplied, SheetFromTheMenuCommandReLaysOutEverySession) {
    App<QApplication>();
    TempHome tempHome;
    const fs::path home = tempHome.Home();
    tempHome.MakeUserFolder();
    // The temporary home must stand before this, and the path must be set before the profile and
    // options are loaded from it.
    SetProfilePath(g_programDir + "user/Vexal.ini");
    // Both sessions draw with Fixedsys, whose cell follows the FixedSysSize option.
    std::ofstream(home / "user/addrinfo.ini") << "[One]\r\nFont=Fixedsys\r\nMONOSPACE=0\r\n"
                                              << "[Two]\r\nFont=Fixedsys\r\nMONOSPACE=0\r\n";
    g_userProfile = UserProfile();
    g_userProfile.LoadCurrentUser();
    g_userProfile.Load();
    InstallOptionsSheet();
    // The global keeps a pointer to this local variable, so it has to be cleared before the test
    // returns. While it is set, message boxes are answered with yes.
    int answer = IDYES;
    g_messageBoxAnswer = &answer;

    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    theApp.m_mainWnd = frame.get();
    // Two sessions are still open when the frame is destroyed, and closing them must not ask.
    g_options.NoAskWhenClose = true;
    frame->resize(900, 600);
    frame->show();
    for (const char* name : {"One", "Two"}) {
        auto* site = new SiteRecord;
        site->InitFromUrl("127.0.0.1", 9, SiteFireBird);
        SetFieldText(site->m_name, name);
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
    }
    ASSERT_EQ(frame->m_sessions.m_count, 2);
    EXPECT_TRUE(frame->QueryCommand(ID_SYSTEM_OPTIONS).enabled);
    // The height before the change, so that the 24 checked later proves a new layout.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(frame->m_sessions.m_windows[i]->m_view->Metrics().lineHeight, 16);

    // A failed ASSERT in the timer function leaves only that function, so this flag shows that the
    // sheet was really found.
    bool shown = false;
    // Queued before the command is sent, because OnCommand does not return until the sheet is
    // closed.
    QTimer::singleShot(0, [&] {
        CSetSheet* sheet = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<CSetSheet*>(w); s && s->isVisible()) sheet = s;
        ASSERT_NE(sheet, nullptr);
        shown = true;
        EXPECT_EQ(sheet->GetPageCount(), 8);
        sheet->SetActivePage(7);
        auto* adv = dynamic_cast<COptAdvPage*>(sheet->GetPage(7));
        // Both changes are made on the tree page. The font size has to reach each view's line
        // height, and the caret height its painter.
        adv->m_tree->SetEditText(adv->FindItem("Fixedsys字体的大小（设为20时可拉大字间距）"), "24");
        adv->m_tree->SetEditText(
            adv->FindItem(
                "光标高度，正数时以像素为单位，0=不显示,-10=汉字高度，-9=汉字高度*9/10..."),
            "7");
        sheet->accept();
    });
    frame->OnCommand(ID_SYSTEM_OPTIONS);
    EXPECT_TRUE(shown);
    EXPECT_EQ(g_options.FixedSysSize, 24);
    for (int i = 0; i < 2; ++i) {
        CVexalView* view = frame->m_sessions.m_windows[i]->m_view;
        EXPECT_EQ(view->Metrics().lineHeight, 24);
        EXPECT_EQ(view->Painter().CaretSizeNow().height, 7);
    }
    // AutoSaveConfig: the settings file has it.
    EXPECT_EQ(GetPrivateProfileInt("Setup", "FixedSysSize", 0, g_programDir + "user/Vexal.ini"),
              24);

    // The program's icon, which the application takes as every window's: the frame has it,
    // and the sheet draws it at its lower left corner.
    QApplication::setWindowIcon(ProgramIcon());
    // Both pictures are brought to one pixel format, since QImage comparison and the pixel checks
    // below depend on it.
    const QImage icon =
        ProgramIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(frame->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
              icon);
    QImage corner;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<CSetSheet*>(w); s && s->isVisible()) {
                const QImage shot = s->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                // Cuts out the 32 by 32 square that starts 2 pixels from the left. In a sheet 500
                // pixels high it covers rows 465 to 496, which leaves 3 rows below it.
                corner = shot.copy(2, shot.height() - 1 - 34, 32, 32);
                s->reject();
            }
    });
    frame->OnCommand(ID_SYSTEM_OPTIONS);
    ASSERT_FALSE(corner.isNull());
    // Only fully opaque pixels are compared. Partly transparent ones are blended with the sheet's
    // background and would differ.
    int same = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(icon.pixel(x, y)) == 255) same += corner.pixel(x, y) == icon.pixel(x, y);
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) opaque += qAlpha(icon.pixel(x, y)) == 255;
    // Of the 1024 pixels more than 500 must be opaque, or the equality below could hold for an
    // almost empty icon.
    EXPECT_GT(opaque, 500);
    EXPECT_EQ(same, opaque) << "the icon's opaque pixels are in the sheet's corner";

    // The frame goes first, while the message box answer and the main window pointer are still set
    // for its closing. The globals are cleared after it, so none is left pointing at something
    // destroyed.
    frame.reset();
    theApp.m_mainWnd = nullptr;
    g_messageBoxAnswer = nullptr;
    g_userProfile.m_loaded = false;
}

}  // namespace
