// The open-URL dialog, the IP query dialog and the IP pop-up as real widgets (offscreen).
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "settings/LangPackUi.h"
#include "web/WebDialogs.h"

#include "tests/lib/TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Drives the dialogs as a user would: Control finds a child widget by its numeric id, Click
// presses it, and the tests then read the widgets, the clipboard, the hooks or a file written by a
// started program. Control returns null when no child of the wanted type has the id. The tests
// need the QApplication that main creates first.
template <typename T>
T* Control(QWidget* dialog, int id) {
    for (T* child : dialog->findChildren<T*>())
        if (ControlId(child) == id) return child;
    return nullptr;
}

// The assertion leaves only this helper, so the calling test runs on after a missing button.
// click() emits its signal before it returns, which lets callers check the effect on the next
// line.
void Click(QWidget* dialog, int id) {
    QAbstractButton* button = Control<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class WebDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        g_options = VexalOptions();
        g_options.AutoURLHeader = true;
        g_options.FtpProg = "0";
        g_linkHooks = LinkHooks();
    }
    TempHome m_home;
};

// The update question and message open over their parent and return at once: the answer comes
// on the button, and the parent (the main window at exit) may go while they are up.
TEST_F(WebDialogs, UpdateQuestionIsNotWaitedForAndMayOutliveNothing) {
    // A list rather than a flag, so a second answer to the same question would show up.
    std::vector<int> answers;
    auto parent = std::make_unique<QWidget>();
    parent->show();
    AskUpdateDownload(parent.get(), "what's new",
                      [&](bool yes) { answers.push_back(yes ? 1 : 0); });
    auto* dialog = parent->findChild<CUpdateDlg*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(answers.empty()) << "returned before any answer";
    Click(dialog, 1);
    EXPECT_EQ(answers, std::vector<int>{1});

    AskUpdateDownload(parent.get(), "again", [&](bool yes) { answers.push_back(yes ? 1 : 0); });
    ShowUpdateMessage(parent.get(), QStringLiteral("检查更新失败！"));
    ASSERT_NE(parent->findChild<CUpdateDlg*>(), nullptr);
    // Deleting the parent deletes its child dialogs too. Running the event loop afterwards gives
    // anything still queued a chance to add a wrong answer.
    parent.reset();  // the program ends with both up
    QApplication::processEvents();
    EXPECT_EQ(answers, std::vector<int>{1}) << "no answer from a question nobody saw to its end";
}

TEST_F(WebDialogs, UrlDialogRefusesStaysOpenAndCopies) {
    std::vector<std::string> started;
    g_linkHooks.startProgram = [&](const std::string& p, const std::vector<std::string>&) {
        started.push_back(p);
        return true;
    };
    CURLDlg dialog("FTP://x.org");
    dialog.show();
    Click(&dialog, 1162);  // &IE
    EXPECT_TRUE(dialog.isVisible());
    Click(&dialog, 1163);  // &http
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(started.empty());
    Click(&dialog, 1166);  // Copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("FTP://x.org"));
    int sent = 0;
    // Replaces the command sender, so the test sees the number the button sends. The same click
    // also closes the dialog as accepted.
    dialog.m_sendCommand = [&](int command) { sent = command; };
    Click(&dialog, 1167);
    EXPECT_EQ(sent, 32891);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(WebDialogs, UrlProgramGetsTheAddressAsOneArgument) {
    const std::string record = m_home.Dir() + "/args.txt";
    const std::string script = m_home.Dir() + "/record.sh";
    // The script records its argument count and first argument. It writes to a .tmp name and
    // renames it, so the polling loop below can't read a half-written record.
    TempHome::WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + record +
                                    ".tmp && mv " + record + ".tmp " + record + "\n");
    ::chmod(script.c_str(), 0700);
    g_options.UrlProg = script;
    // The blank would split the address into several arguments, and the semicolon would let a
    // shell run touch. One argument passed without a shell gives "1|" plus the whole text, and no
    // pwned file.
    const std::string url = "http://x.org/a b\"c;touch " + m_home.Dir() + "/pwned";
    CURLDlg dialog(url);
    dialog.show();
    Click(&dialog, 1163);
    EXPECT_FALSE(dialog.isVisible());
    // The program runs as a separate process, so its record is awaited for up to 200 * 25 ms, or 5
    // seconds.
    for (int i = 0; i < 200 && ReadWholeFile(record).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadWholeFile(record), "1|" + url);
    EXPECT_EQ(TempHome::Mode(m_home.Dir() + "/pwned"), -1);
}

TEST_F(WebDialogs, QueryDialogTakesTheClipboardAddress) {
    TempHome::WriteFile(g_programDir + "user/myips.txt",
                        "h\n1.0.0.0 1.0.0.9 ABCDEFGHIJ KLMNOPQRST\n");
    g_options.IPWryDatFile = m_home.Dir() + "/none.dat";
    g_options.FilterQueryIP = true;
    // Must be set before the dialog is built, since the address field is filled from it by then.
    // The text around the address is dropped.
    QGuiApplication::clipboard()->setText(QStringLiteral("[FROM: 1.0.0.5/x"));
    CQueryIPDlg dialog;
    EXPECT_EQ(dialog.m_address->text(), QStringLiteral("1.0.0.5"));
    Click(&dialog, 1003);
    EXPECT_EQ(dialog.m_result->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    dialog.m_address->setText(QStringLiteral("2.0.0.1"));
    Click(&dialog, 1003);
    EXPECT_EQ(dialog.m_result->text(), QString::fromUtf8("IP数据库文件打开失败"));

    CShowIPDlg popup;
    popup.resize(50, 30);
    popup.ShowIpLocation("1.0.0.5");
    // The pop-up grows from 50 to 20 * 9 = 180 pixels; the label inside is 4 narrower.
    EXPECT_EQ(popup.width(), 180);  // 9 pixels per byte of a 20-byte place
    EXPECT_EQ(popup.m_text->width(), 176);
    // Three parts are no full address: the answer is "not found", not the database error.
    popup.ShowIpLocation("1.2.3");
    EXPECT_EQ(popup.m_text->text(), QString::fromUtf8("未找到相关记录"));
    // Shown over a window that has the keyboard, the pop-up leaves the keyboard there.
    QLineEdit typing;
    typing.show();
    typing.activateWindow();
    typing.setFocus();
    QApplication::processEvents();
    // Without this, the last check could fail for want of focus from the start.
    ASSERT_TRUE(typing.hasFocus());
    popup.show();
    QApplication::processEvents();
    EXPECT_TRUE(typing.hasFocus());
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need the application object, and it has to outlive the test run, so it is created
    // before the tests start.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
