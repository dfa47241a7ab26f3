// Key bindings and custom commands in the running frame: the menu commands registered by their
// path, the user's binding file across a run, custom commands reaching the test BBS host.
#include "platform/IniFile.h"
#include "../bbshost/BbsHostProcess.h"
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/AccelBindings.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/SwitchBar.h"
#include "session/core/StatusText.h"
#include "EventWait.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on disk when the
// function returns. An existing file is truncated, and zero bytes inside the string are written
// like the rest because the length comes from the string.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Command names and the custom commands file hold GBK bytes while this source is UTF-8, so
// expected names must pass through here before they are compared or written.
std::string Gbk(const char* utf8) { return QStringToGbk(QString::fromUtf8(utf8)); }

class ShellKeys : public ::testing::Test {
protected:
    // The home folder and profile come before the frame, which is created against them. If Create
    // fails, the assertion skips the test body, but TearDown still runs.
    void SetUp() override {
        App<QApplication>();
        home = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        answer = IDYES;
        // The global points into this fixture object, so TearDown has to clear it before the
        // fixture goes away.
        g_messageBoxAnswer = &answer;
        g_lastMessageBoxText.clear();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        g_options.NoAskWhenClose = true;
        frame->resize(900, 600);
        frame->show();
    }
    void TearDown() override {
        // The frame goes first, while message boxes still have their canned answer and the
        // temporary home still exists.
        frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }
    fs::path BindingFile() const { return home / "user" / "myaccel.dat"; }
    // An unknown id yields an empty list, the same as an action without keys. Comparisons against
    // the result are ordered, so the first key listed must also be the action's first shortcut.
    QList<QKeySequence> Keys(int id) const {
        return frame->FindAction(id) ? frame->FindAction(id)->shortcuts() : QList<QKeySequence>{};
    }

    TempHome m_tempHome;
    fs::path home;
    int answer = IDYES;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

// Checks both sides of the build: the names the manager collects from the menu paths, and the
// shortcuts that end up on the frame's actions.
TEST_F(ShellKeys, MenuCommandsAreNamedByPathAndKeepTheirDefaults) {
    CAcceleratorManager manager;
    BuildAccelerators(frame.get(), manager);
    // Indexing a missing name would yield 0, which differs from the expected id. Names that must
    // be absent are checked with count instead, which does not insert them.
    EXPECT_EQ(manager.m_names[Gbk("文件(F)/快速连接(Q)...")], 32804);
    EXPECT_EQ(manager.m_names[Gbk("查看(V)/工具栏(T)/主工具栏(T)")], 59392);
    EXPECT_EQ(manager.m_names.count(Gbk("帮助(H)/每日技巧(T)...")), 0u)
        << "the help pop-up has no bindings";
    EXPECT_EQ(manager.m_names[Gbk("文件(F)/最爱站点10")], ID_FAVORITE_FIRST + 9);
    // A fixed binding of a command the menu already named is refused.
    EXPECT_EQ(manager.m_names.count(Gbk("Ctrl-Shfit-Tab")), 0u);
    EXPECT_FALSE(manager.RemoveCommand(32865)) << "F1 is locked";

    EXPECT_EQ(Keys(32804), QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Q)});
    EXPECT_EQ(Keys(57634), (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_C),
                                                QKeySequence(Qt::CTRL | Qt::Key_Insert)}));
    EXPECT_EQ(Keys(32948), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    EXPECT_EQ(Keys(32972), QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_D)})
        << "the first of two Alt+D wins";
    EXPECT_TRUE(Keys(34211).isEmpty());
    manager.m_path.clear();
}

TEST_F(ShellKeys, UserBindingsSurviveARunByteForByte) {
    // 32804 gets Ctrl+Shift+Q and F9 in place of Alt+Q.
    const std::string given =
        EncodeBindingFile({0x0001FFFF, 32804u | (2u << 16), 0x020D0051, 0x02030078});
    // The second word holds the command id in its low half and the number of keys in its high
    // half: 32804 with two keys is 0x00028024, so two key words follow it. Their low halves are
    // the key codes, 0x51 for Q and 0x78 for F9.
    WriteAll(BindingFile(), given);
    // The second pass starts from the file the first one left, so a rewrite when a manager goes
    // out of scope would show up in the comparison after either pass.
    for (int run = 0; run < 2; ++run) {
        {
            CAcceleratorManager manager;
            BuildAccelerators(frame.get(), manager);
            EXPECT_TRUE(g_lastMessageBoxText.empty()) << g_lastMessageBoxText;
            EXPECT_EQ(Keys(32804),
                      (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q),
                                           QKeySequence(Qt::Key_F9)}));
        }  // unchanged bindings are not written at exit
        EXPECT_EQ(ReadWholeFile(BindingFile()), given) << "run " << run;
    }
    // A change the user confirmed is written at once: every binding that is not locked.
    {
        // A new manager reads the unchanged file again; only the explicit save below rewrites it.
        CAcceleratorManager manager;
        BuildAccelerators(frame.get(), manager);
        ASSERT_TRUE(manager.SaveChangedBindings());
    }
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(DecodeBindingFile(ReadWholeFile(BindingFile()), words));
    const auto at = std::find(words.begin(), words.end(), 32804u | (2u << 16));
    // Both key words are read through the iterator below, so the record must have at least two
    // words after its header.
    ASSERT_TRUE(at != words.end() && words.end() - at > 2);
    EXPECT_EQ(at[1], 0x020D0051u);
    EXPECT_EQ(at[2], 0x02030078u);
    // The word searched for is the header F1's command would have with a single key, 0x00018061.
    EXPECT_EQ(std::find(words.begin(), words.end(), 32865u | (1u << 16)), words.end())
        << "locked F1 is not written";
}

TEST_F(ShellKeys, ADamagedBindingFileSurvivesTheRunAndIsSetAsideByAChange) {
    // The explicit length of 6 keeps the zero bytes, which would otherwise end the literal early.
    // With the 8 zeros added the file is 14 bytes long.
    const std::string damaged = std::string("\xff\xff\x00\x00\x00\x01", 6) + std::string(8, '\0');
    // This one is well encoded, but the low half of its first word is 0 instead of 0xFFFF. It is
    // passed over without a message, and its key for 32804 must not replace Alt+Q.
    const std::string foreign = EncodeBindingFile({0x00010000, 32804u | (1u << 16), 0x02130041});
    for (const std::string& bytes : {damaged, foreign}) {
        // Frees the name for this pass. With a file already set aside there, the next one would go
        // to the name ending in -2, as the end of this test shows.
        fs::remove(home / "user" / "myaccel.dat.damaged");
        WriteAll(BindingFile(), bytes);
        // Without this the text from the damaged file would still be there when the foreign file
        // is expected to raise none.
        g_lastMessageBoxText.clear();
        {
            CAcceleratorManager manager;
            BuildAccelerators(frame.get(), manager);
            EXPECT_EQ(g_lastMessageBoxText,
                      bytes == damaged ? "Loading User accelerators failed !!" : "");
            EXPECT_EQ(Keys(32804), QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Q)});
        }
        EXPECT_EQ(ReadWholeFile(BindingFile()), bytes) << "the user's file stays as it was";
        {
            // Loading alone left the file untouched. Saving must first move the unreadable bytes
            // aside and then write a file that decodes.
            CAcceleratorManager manager;
            BuildAccelerators(frame.get(), manager);
            ASSERT_TRUE(manager.SaveChangedBindings());
        }
        EXPECT_EQ(ReadWholeFile(home / "user" / "myaccel.dat.damaged"), bytes);
        std::vector<std::uint32_t> words;
        EXPECT_TRUE(DecodeBindingFile(ReadWholeFile(BindingFile()), words));
        EXPECT_EQ(words.at(0) & 0xFFFF, 0xFFFFu);
    }
    // A second damaged file does not replace the first one set aside.
    WriteAll(BindingFile(), damaged + "x");
    {
        // The extra byte tells this file from the earlier ones. The name ending in .damaged is
        // still taken by the foreign file from the last pass of the loop, so this one gets the
        // numbered name.
        CAcceleratorManager manager;
        BuildAccelerators(frame.get(), manager);
        ASSERT_TRUE(manager.SaveChangedBindings());
    }
    EXPECT_EQ(ReadWholeFile(home / "user" / "myaccel.dat.damaged"), foreign);
    EXPECT_EQ(ReadWholeFile(home / "user" / "myaccel.dat.damaged-2"), damaged + "x");
}

TEST_F(ShellKeys, CustomCommandsBecomeItemsButtonsAndKeys) {
    std::string file = Gbk("# my commands\n"
                           "  1; ctrl+alt+k; 报到; true; \"hello\\r\"; say \\nhello\n"
                           "5; ; no key; false; py:print(1)\n"
                           "0; ctrl+a; zero; true; \"x\"\n"
                           "201; ctrl+a; big; true; \"x\"\n"
                           "7; ctrl+b; short\n"
                           "8; ctrl+b; bad; true; plain\n"
                           "9; alt+F5; code; false; py:a=1\\;b=2\n");
    // Adds 32 commands, numbers 10 to 41. Together with number 1 that makes 33 asking for a
    // button, more than the bar takes.
    for (int n = 10; n < 42; ++n)
        file += std::to_string(n) + "; ; b" + std::to_string(n) + "; true; \"x\"\n";
    WriteAll(home / "user" / "mycmds.txt", file);
    // The shared manager is used here instead of a local one: LoadCustomCommands takes no manager,
    // yet the names it adds are looked up in this one below.
    CAcceleratorManager& keys = AppAccelManager();
    BuildAccelerators(frame.get(), keys);
    frame->LoadCustomCommands("user/mycmds.txt");

    // Numbers 1 and 9 plus the 32 generated ones. The total also shows that 0 and 201 were
    // refused.
    EXPECT_EQ(frame->CustomCommands().m_customCommands.count, 2 + 32);
    // A command's id is 42891 plus its number in the file: number 1 becomes 42892 and number 9
    // becomes 42900.
    const CustomCommand* hello = frame->CustomCommands().m_customCommands.Find(42892);
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->m_kind, kCustomSendText);
    EXPECT_EQ(CustomCommandBytes(*hello), "hello\r");
    EXPECT_EQ(hello->m_description, "say \nhello");
    const CustomCommand* code = frame->CustomCommands().m_customCommands.Find(42900);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->m_action, "a=1;b=2");
    // These are numbers 5, 7 and 8 of the file.
    for (int rejected : {42896, 42898, 42899})
        EXPECT_EQ(frame->CustomCommands().m_customCommands.Find(rejected), nullptr) << rejected;

    EXPECT_EQ(Keys(42892), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)});
    EXPECT_EQ(keys.m_names[Gbk("自定义/报到")], 42892);
    EXPECT_EQ(frame->CustomCommands().m_customButtonCount, kCustomButtonMax)
        << "the 31st button is left out";
    ASSERT_NE(frame->CustomCommands().CustomMenu(), nullptr);
    // One entry that is not a custom command, then the 34 commands. Those without a button, by
    // choice or because the bar is full, are still in the menu.
    EXPECT_EQ(frame->CustomCommands().CustomMenu()->actions().size(), 1 + 2 + 32)
        << "every named command has its item";
    EXPECT_EQ(frame->CustomCommands().CustomBar()->actions().value(1)->iconText(),
              QString::fromUtf8("报到"));
    // The enabled flags are read only after this refresh. No session is open, so the command that
    // sends text is disabled while the py: one stays available.
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->FindAction(42892)->isEnabled()) << "offline: a text has nowhere to go";
    EXPECT_TRUE(frame->FindAction(42900)->isEnabled());

    // Edit, then reload: the label follows.
    std::vector<std::string> opened;
    // Stands in for starting the editor and keeps the arguments. It holds a reference to a local,
    // so it has to be removed before the test ends.
    g_linkHooks.startProgram = [&opened](const std::string&, const std::vector<std::string>& args) {
        opened = args;
        return true;
    };
    frame->OnCommand(ID_CUSTOM_EDIT);
    g_linkHooks.startProgram = nullptr;
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), (home / "user" / "mycmds.txt").string());
    EXPECT_EQ(frame->FindAction(ID_CUSTOM_EDIT_BUTTON)->text(), QString::fromUtf8("更新"));
    frame->OnCommand(ID_CUSTOM_EDIT_BUTTON);
    EXPECT_EQ(frame->FindAction(ID_CUSTOM_EDIT_BUTTON)->text(), QString::fromUtf8("定制"));
    // The file was not edited in between, so the same 34 commands must come back. A reload that
    // appended would give 68.
    EXPECT_EQ(frame->CustomCommands().m_customCommands.count, 2 + 32);
    // The shared manager outlives this test, so its path is emptied here and not carried into
    // later ones.
    keys.m_path.clear();
}

// A commands file that is a FIFO or a link to an endless device is not read: the commands
// loaded before stay, and the status bar says why the file was left out.
TEST_F(ShellKeys, ACustomCommandsFileThatIsAFifoOrADeviceIsLeftOut) {
    const fs::path file = home / "user" / "mycmds.txt";
    WriteAll(file, "1; ctrl+alt+k; hi; true; \"hi\"\n");
    BuildAccelerators(frame.get(), AppAccelManager());
    frame->LoadCustomCommands("user/mycmds.txt");
    // One command must be loaded first; otherwise the later checks could not show that a refused
    // file leaves the old commands in place.
    ASSERT_EQ(frame->CustomCommands().m_customCommands.count, 1);
    // The assertion needs a lambda returning void, and on failure it leaves only that lambda, not
    // the test.
    const std::function<void()> replace[] = {
        [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
        [&] { fs::create_symlink("/dev/urandom", file); },
    };
    for (const auto& make : replace) {
        // Neither a FIFO nor a link can be made over an existing name. On the second pass this
        // removes the FIFO.
        fs::remove(file);
        make();
        // Clears the pane so that the message from the first pass cannot satisfy the check in the
        // second.
        frame->StatusBar()->SetPaneText(kPaneMessage, QString());
        // Opening a FIFO that has no writer can block, and the random device has no end, so the
        // load must refuse both by file type before reading. A failure here may show as a hang.
        frame->LoadCustomCommands("user/mycmds.txt");
        EXPECT_EQ(frame->CustomCommands().m_customCommands.count, 1);
        EXPECT_NE(frame->CustomCommands().m_customCommands.Find(42892), nullptr);
        EXPECT_TRUE(
            frame->StatusBar()->PaneText(kPaneMessage).contains(QString::fromUtf8("不是普通文件")))
            << frame->StatusBar()->PaneText(kPaneMessage).toStdString();
    }
    AppAccelManager().m_path.clear();
}

// First use of "自定义命令(&U)...": no file yet. The command makes it from the shipped example
// (or the user's own example beside it) before the editor opens it, and the example's commands
// load on "更新".
TEST_F(ShellKeys, TheCustomCommandsFileIsMadeOnFirstUse) {
    const fs::path file = home / "user" / "mycmds.txt";
    fs::remove(file);
    ASSERT_FALSE(fs::exists(file));
    std::vector<std::string> opened;
    bool existedWhenOpened = false;
    // Existence is recorded at the moment the editor would start; a check after the command
    // returned could not tell whether the file was made before or after that.
    g_linkHooks.startProgram = [&](const std::string&, const std::vector<std::string>& args) {
        opened = args;
        existedWhenOpened = !args.empty() && fs::exists(args.back());
        return true;
    };
    CAcceleratorManager& keys = AppAccelManager();
    BuildAccelerators(frame.get(), keys);
    frame->FindAction(ID_CUSTOM_EDIT)->trigger();  // the tools menu's item
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), file.string());
    EXPECT_TRUE(existedWhenOpened);
    const std::string shipped = ReadWholeFile(fs::path(VEXAL_RES_DIR) / "mycmds.txt.example");
    // Guards the comparison below, which would also pass if both the example and the new file were
    // empty.
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(ReadWholeFile(file), shipped);
    // The example may be installed read-only, and the user has to be able to edit the copy. The
    // mask leaves only the owner's write bit.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);

    // The same command alternates: the first trigger opened the editor, this one loads the file,
    // and the next opens the editor again.
    frame->FindAction(ID_CUSTOM_EDIT)->trigger();  // "更新": the example's commands are in
    EXPECT_EQ(frame->CustomCommands().m_customCommands.count, 5);
    EXPECT_EQ(frame->CustomCommands().m_customButtonCount, 3);
    EXPECT_EQ(frame->CustomCommands().CustomMenu()->actions().size(), 1 + 5);
    EXPECT_EQ(Keys(42893),
              QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_H)});
    const CustomCommand* greeting = frame->CustomCommands().m_customCommands.Find(42893);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(CustomCommandBytes(*greeting), Gbk("大家好！\r"));

    // The user's own example beside the file comes first.
    fs::remove(file);
    // The file itself is gone again, so the command has to make it anew, this time with the user's
    // example and the shipped one both at hand.
    WriteAll(home / "user" / "mycmds.txt.example", "9; ; mine; true; \"x\"\n");
    frame->FindAction(ID_CUSTOM_EDIT)->trigger();
    EXPECT_EQ(ReadWholeFile(file), "9; ; mine; true; \"x\"\n");
    frame->FindAction(ID_CUSTOM_EDIT)->trigger();
    // The single command replaces the five loaded from the shipped example.
    EXPECT_EQ(frame->CustomCommands().m_customCommands.count, 1);
    g_linkHooks.startProgram = nullptr;
    keys.m_path.clear();
}

TEST_F(ShellKeys, ACustomKeySendsItsTextToTheHost) {
    BbsHostProcess host;
    const std::string log = (home / "host.log").string();
    // The host is asked for port 0 and Start returns the port actually in use, or 0 when the host
    // did not come up.
    const int port = host.Start({"--kind", "firebird", "--port", "0", "--no-login", "--once",
                                 "--idle-timeout", "30", "--log", QString::fromStdString(log)});
    if (port == 0) GTEST_SKIP() << "the test BBS host did not start (python3 missing?)";

    WriteAll(home / "user" / "mycmds.txt", Gbk("1; ctrl+alt+k; 报到; true; \"hello\\r\"\n"));
    CAcceleratorManager& keys = AppAccelManager();
    BuildAccelerators(frame.get(), keys);
    frame->LoadCustomCommands("user/mycmds.txt");

    auto* site = new SiteRecord;
    site->InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
    SetFieldText(site->m_name, "Live");
    // The site record travels as a pointer in the first argument with 0 as the second. The same
    // call with 1 takes a file path, as in RightClickOnATabOpensOneMenu.
    frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
    ASSERT_EQ(frame->m_sessions.m_count, 1);
    CVexalView* view = frame->m_sessions.m_windows[0]->m_view;
    // Waiting for text in the first row as well as the connection proves that data from the host
    // has reached the screen.
    ASSERT_TRUE(Spin([&] {
        return view->Session().m_connected && !view->Session().m_emu.GetRowText(0).empty();
    }));
    // Text commands are disabled while offline, and a disabled action ignores its shortcut, so the
    // states must be refreshed after connecting and before the key is pressed.
    frame->UpdateCommandStates();
    QApplication::setActiveWindow(frame.get());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // The log spells control bytes as escapes, so the search is for literal backslashes. The
    // command's text ends in a carriage return alone, and the host is expected to record both \r
    // and \n.
    EXPECT_TRUE(Spin([&] {
        return ReadWholeFile(log).find(" recv hello\\r\n") != std::string::npos;
    })) << ReadWholeFile(log);

    // The address box: a repeat goes to the active session, a zero count sends nothing.
    ASSERT_NE(frame->AddressBox(), nullptr);
    frame->resize(1800, 700);  // the whole main tool bar in view
    QApplication::processEvents();
    QTest::keyClick(view, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(frame->AddressBox()->lineEdit()->hasFocus()) << "Alt+D goes into the box";
    // The zero count is entered with Return and the next text through the command, so both ways of
    // submitting the box are used.
    frame->AddressBox()->setEditText(QStringLiteral("0 x"));
    QTest::keyClick(frame->AddressBox()->lineEdit(), Qt::Key_Return);
    frame->AddressBox()->setEditText(QStringLiteral("3 ^[[A"));
    frame->OnCommand(ID_ADDRESS_GO);
    // ^[ stands for the escape character, so a count of 3 gives three cursor-up sequences. The
    // real line break at the end of the pattern rules out a fourth.
    EXPECT_TRUE(Spin([&] {
        return ReadWholeFile(log).find(" recv \\e[A\\e[A\\e[A\n") != std::string::npos;
    })) << ReadWholeFile(log);
    // Checked only after the later text has arrived: had the zero-count text been sent, it would
    // have been logged by now.
    EXPECT_EQ(ReadWholeFile(log).find(" recv x"), std::string::npos);
    // The newest entry comes first, kept as typed with its count, and the one that sent nothing is
    // remembered too.
    EXPECT_EQ(frame->AddressBox()->itemText(0), QStringLiteral("3 ^[[A"));
    EXPECT_EQ(frame->AddressBox()->itemText(1), QStringLiteral("0 x"));
    EXPECT_TRUE(view->hasFocus()) << "the box gives the focus back to the session";
    keys.m_path.clear();
    // The host is a local and would be destroyed before TearDown runs, so the frame and its
    // session are closed here while the host still exists.
    frame.reset();
}

TEST_F(ShellKeys, FavouritesBecomeFileAndMenuBarItems) {
    g_userProfile.m_favoriteCount = 10;
    for (int i = 0; i < 10; ++i)
        g_userProfile.m_favorites[i] = "group-site" + std::to_string(i + 1);
    g_options.MenuFavTop = true;
    frame->BuildFavoriteMenu();
    frame->BuildFavoriteMenu();  // a rebuild replaces the items
    QAction* tenth = frame->FindAction(ID_FAVORITE_FIRST + 9);
    ASSERT_NE(tenth, nullptr);
    // The label drops the part up to the dash, so "group-site10" shows as site10, with its number
    // added.
    EXPECT_EQ(tenth->text(), QStringLiteral("site10(&10)"));
    int onBar = 0;
    // The items carry their command id as data; those without any read as 0 and fall outside the
    // range. Items left over from the first build would raise the sum above 10.
    for (QAction* item : frame->menuBar()->actions())
        onBar += item->data().toInt() >= ID_FAVORITE_FIRST &&
                 item->data().toInt() < ID_FAVORITE_FIRST + 10;
    EXPECT_EQ(onBar, 10);
    QMenu* file = frame->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    const int exit = static_cast<int>(items.indexOf(frame->FindAction(ID_APP_EXIT)));
    // A missing exit item would give index -1 and fail here, before the two items in front of it
    // are read.
    ASSERT_GT(exit, 10);
    EXPECT_TRUE(items[exit - 1]->isSeparator());
    EXPECT_EQ(items[exit - 2], tenth);
    g_userProfile.m_favoriteCount = 0;
    frame->BuildFavoriteMenu();
    // The pointer is only compared by address, so this holds even if the rebuild has deleted the
    // action.
    EXPECT_FALSE(frame->menuBar()->actions().contains(tenth));
}

// One right click, one menu: on a tab the tab's menu (and that tab's window comes forward), beside
// the tabs the bars' menu. The click goes through the window as the display delivers it, so the
// context-menu event that follows the press is part of it.
TEST_F(ShellKeys, RightClickOnATabOpensOneMenu) {
    for (const char* name : {"one.vxt", "two.vxt"}) {
        const std::string path = (home / name).string();
        WriteAll(path, "replay " + std::string(name) + "\r\n");
        ASSERT_EQ(frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(path.c_str()), 1), 1);
    }
    CSwitchTabCtrl* tabs = frame->SwitchBar()->GetTabCtrl();
    ASSERT_TRUE(Spin([&] { return tabs->count() == 2 && tabs->isVisible(); }));
    // The clicks go to the native window, which has to be on screen before it can take them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    std::vector<QStringList> menus;
    QTimer closer;
    // An open menu can run its own event loop and hold up the click call, so it is closed from a
    // timer. The item texts are saved before closing, and each menu seen adds one entry, which
    // makes the size of the list the number of menus opened.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QStringList texts;
        for (QAction* item : menu->actions()) texts << item->text();
        menus.push_back(texts);
        menu->close();
    });
    closer.start(20);
    auto rightClick = [&](QPoint inTabs) {
        menus.clear();
        // The position is converted from the tab control to the frame, because the click is
        // delivered to the top-level window and not to the tab widget.
        QTest::mouseClick(frame->windowHandle(), Qt::RightButton, {},
                          tabs->mapTo(frame.get(), inTabs));
        SettleWithoutExpecting(600);  // a second menu would come now
    };
    // Starting from the first window makes the later check meaningful: index 1 can become active
    // only through the click on the second tab.
    frame->ActivateWindowAt(0);
    rightClick(tabs->tabRect(1).center());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(menus[0].contains(QStringLiteral("标签右移(&Y)   Ctrl + ->")))
        << menus[0].join("|").toStdString();
    EXPECT_EQ(frame->m_sessions.m_active, 1) << "the tab's window comes forward";

    const QRect last = tabs->tabRect(tabs->count() - 1);
    // Runs only when there is room beside the tabs. If the last tab ends at 200, the control must
    // be wider than 220, and the click lands at 210.
    if (last.right() + 20 < tabs->width()) {
        rightClick(QPoint(last.right() + 10, last.center().y()));
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_FALSE(menus[0].contains(QStringLiteral("标签右移(&Y)   Ctrl + ->")));
    }
}
