// The key-binding editor on real widgets, and the frame's menus that follow later changes: the
// favourites after the address book, the custom pop-up after an options change and a language
// switch.
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "settings/KeyboardEdit.h"
#include "settings/LangPack.h"
#include "settings/UserProfile.h"
#include "shell/frame/AccelBindings.h"
#include "shell/wiring/AccelMapDlg.h"
#include "shell/wiring/BookShell.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/app/VexalApp.h"
#include "tests/book/BookFixtures.h"
#include "../bbshost/BbsHostProcess.h"
#include "EventWait.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The application, with the pieces plugged in as the program plugs them in, once.
void StartProgram() {
    // The initialiser of a function-local static runs once per process, so the hooks are installed
    // a single time however many tests call this from their SetUp.
    static const bool started = [] {
        App<QApplication>();
        InstallBookHooks();
        InstallAccelEditor();
        g_shellHooks.menusBuilt = [](QMenuBar* bar) { InstallLanguageMenuInto(bar); };
        return true;
    }();
    (void)started;
}

// A combination typed into the capture edit as a keyboard sends it: the modifiers go down
// first, then the key.
void Capture(CKeyboardEdit* edit, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // held grows as the modifiers go down, so each press carries those already held.
    // Ctrl+Shift+F12 sends Control with no modifiers, then Shift with Control held, then F12 with
    // both.
    Qt::KeyboardModifiers held;
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::AltModifier, Qt::Key_Alt},
        {Qt::ShiftModifier, Qt::Key_Shift}};
    for (const auto& [modifier, modifierKey] : modifierKeys)
        if (mods & modifier) {
            QTest::keyPress(edit, modifierKey, held);
            held |= modifier;
        }
    // Only the main key is released. The modifier keys get no release event, so the edit must take
    // the combination from the presses and from the modifiers sent with the key.
    QTest::keyPress(edit, key, mods);
    QTest::keyRelease(edit, key, mods);
}

// Finds the row by the command id kept under Qt::UserRole, so tests do not depend on the list's
// order. An id that is not listed is a non-fatal failure: the caller goes on with whatever row was
// current before.
void SelectCommand(CAccelMapDlg& dialog, int id) {
    for (int row = 0; row < dialog.m_commandList->count(); ++row)
        if (dialog.m_commandList->item(row)->data(Qt::UserRole).toInt() == id) {
            dialog.m_commandList->setCurrentRow(row);
            return;
        }
    ADD_FAILURE() << "no command " << id << " in the list";
}

// The dialogs' controls are found by object name, "ctl" followed by the control id. The result is
// null when no button has that name, and callers click it unchecked, so the id must exist in the
// dialog.
QPushButton* ButtonOf(QDialog& dialog, int id) {
    return dialog.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id));
}

// Pixels of a binding line in the highlight colour.
int HighlightedPixels(CAccelListBox* list, int row) {
    // visualItemRect gives viewport coordinates, which is why the viewport is grabbed and not the
    // whole list. Taking them as image pixels holds at a device pixel ratio of 1. Each comparison
    // adds 1 for an exact match with m_highlight, so blended pixels at the edges of letters do not
    // count.
    list->repaint();
    const QImage image = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->item(row));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.pixelColor(x, y) == list->m_highlight;
    return count;
}

// Gives each test its own home folder, profile and running frame, while the application's binding
// manager, the profile and the options are globals shared by all tests in the process. SetUp and
// MakeFrame therefore reset what an earlier test may have left. Editor tests change either the
// member working, through OpenEditor, or the application's manager, through the frame's command.
class AccelEditor : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        home = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        InitLanguagePaths();
        SetProfilePath(g_programDir + "user/Vexal.ini");
        // A default-built profile replaces the global one before loading, so values set by an
        // earlier test, such as its favourites or book path, do not survive where the new file
        // says nothing.
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        // The global points into this fixture, so TearDown has to set it back to null before the
        // fixture is destroyed.
        g_messageBoxAnswer = &answer;
        g_lastMessageBoxText.clear();
        // The frame comes last, once the folders, the profile and the message box answer it may
        // need are in place.
        MakeFrame();
    }
    void TearDown() override {
        // The callbacks must be gone before the frame is freed, so this call and the reset below
        // cannot change places.
        ReleaseKeys();
        frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }
    // SetUp calls this once, and a test may call it again to get a frame built under changed
    // settings. Pointers to the old frame's actions and menus are dead afterwards.
    void MakeFrame() {
        ReleaseKeys();
        // Resetting first destroys the old frame before the new one is constructed. The assignment
        // alone would build the new frame while the old one still existed.
        frame.reset();
        frame = std::make_unique<CMainFrame>();
        // A failed ASSERT leaves only this function. From SetUp, googletest then skips the test
        // body; a test that calls MakeFrame itself would carry on.
        ASSERT_TRUE(frame->Create());
        g_options.NoAskWhenClose = true;
        frame->show();
        // The application's bindings, fresh for this frame.
        CAcceleratorManager& keys = AppAccelManager();
        // The manager lives across tests, so bindings, remembered defaults and the saved flag are
        // all emptied before BuildAccelerators fills it. Otherwise keys changed by one test would
        // count as the starting point of the next.
        keys.Clear();
        keys.m_defaults.clear();
        keys.m_defaultsSaved = false;
        BuildAccelerators(frame.get(), keys);
    }
    // The application's manager outlives the frame: it must neither reach a freed frame nor
    // write into a removed folder at exit.
    static void ReleaseKeys() {
        AppAccelManager().SetOwner({}, {}, false);
        AppAccelManager().m_path.clear();
    }
    // The editor shown on a working copy of the application's bindings.
    std::unique_ptr<CAccelMapDlg> OpenEditor() {
        // The dialog is handed the copy, so its edits do not reach the application's manager.
        // OnInitDialog is called directly instead of DoModal, which leaves no nested event loop
        // and lets the test press the controls in turn. The dialog has the frame as parent and a
        // unique_ptr as owner, so it must be destroyed before the frame; a local in the test body
        // is, because TearDown runs later.
        working.Assign(AppAccelManager());
        auto dialog = std::make_unique<CAccelMapDlg>(&working, frame.get());
        EXPECT_TRUE(dialog->OnInitDialog());
        dialog->show();
        return dialog;
    }
    fs::path BindingFile() const { return home / "user" / "myaccel.dat"; }
    // Reads the shortcuts in force on the frame's action, whereas Bindings reads a manager's
    // record. An unknown id gives an empty list, so a comparison fails instead of crashing.
    QList<QKeySequence> Keys(int id) const {
        return frame->FindAction(id) ? frame->FindAction(id)->shortcuts() : QList<QKeySequence>{};
    }
    // Returns a copy, so a list taken before an edit keeps its old contents while the dialog
    // changes the manager. An unknown command and one without bindings both give an empty list.
    std::vector<CAccelsOb> Bindings(CAcceleratorManager& keys, int id) const {
        CCmdAccelOb* command = keys.Find(static_cast<std::uint16_t>(id));
        return command ? command->m_accels : std::vector<CAccelsOb>{};
    }

    TempHome m_tempHome;
    fs::path home;
    int answer = IDOK;
    std::unique_ptr<CMainFrame> frame;
    CAcceleratorManager working;
};

}  // namespace

TEST_F(AccelEditor, ACombinationInUseNamesItsOwnerAndAFreeOneIsAdded) {
    const std::unique_ptr<CAccelMapDlg> editor = OpenEditor();
    CAccelMapDlg& dialog = *editor;
    EXPECT_EQ(dialog.m_commandList->count(), static_cast<int>(working.m_names.size()));

    struct Case {
        const char* what;
        int selected;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int owner;  // 0: the combination is free
    };
    // The cases share one dialog and run in this order. The first three are refused and must leave
    // the working copy as it was; the free combination comes last because it changes it.
    const Case cases[] = {
        {"the command's own key", 32804, Qt::Key_Q, Qt::AltModifier, 32804},
        {"another command's key", 32841, Qt::Key_Q, Qt::AltModifier, 32804},
        {"a locked key", 32841, Qt::Key_F1, Qt::NoModifier, 32865},
        {"a free key", 32841, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const Case& c : cases) {
        SelectCommand(dialog, c.selected);
        // Emptied for each case, so the owner's name checked below comes from this attempt and not
        // from the one before.
        dialog.m_inUseText->clear();
        const std::vector<CAccelsOb> before = Bindings(working, c.selected);
        const int lines = dialog.m_accelList->count();
        Capture(dialog.m_keyEdit, c.key, c.mods);
        ASSERT_FALSE(dialog.m_keyEdit->text().isEmpty()) << c.what;
        dialog.m_applyButton->click();
        if (c.owner) {
            // A refusal shows the name of the command that holds the combination, even when that
            // is the selected command itself. Names are kept in GBK and converted before the
            // comparison.
            EXPECT_EQ(dialog.m_inUseText->text(), GbkToQString(working.Find(c.owner)->m_name))
                << c.what;
            EXPECT_EQ(Bindings(working, c.selected).size(), before.size()) << c.what;
            EXPECT_EQ(dialog.m_accelList->count(), lines) << c.what;
            EXPECT_EQ(dialog.m_keyEdit->selectedText(), dialog.m_keyEdit->text())
                << c.what << ": the refused keys are selected";
        } else {
            EXPECT_TRUE(dialog.m_inUseText->text().isEmpty()) << c.what;
            const std::vector<CAccelsOb> after = Bindings(working, c.selected);
            ASSERT_EQ(after.size(), before.size() + 1) << c.what;
            EXPECT_EQ(after.back().m_fVirt, kAccelVirtKey | kAccelControl | kAccelShift);
            // 0x7B is the virtual key of F12: F1 is 0x70, and F12 lies eleven further on.
            EXPECT_EQ(after.back().m_key, 0x7B);
            EXPECT_FALSE(after.back().m_locked);
            ASSERT_EQ(dialog.m_accelList->count(), lines + 1);
            // The new binding is appended, so the old line count is the index of its row. The edit
            // is emptied after success, unlike after a refusal.
            EXPECT_EQ(dialog.m_accelList->item(lines)->text(), QStringLiteral("Ctrl+Shift+F12"));
            EXPECT_TRUE(dialog.m_keyEdit->text().isEmpty());
        }
    }
    // Only the working copy changed.
    EXPECT_EQ(Bindings(AppAccelManager(), 32841).size(), 1u);
}

TEST_F(AccelEditor, LockedBindingsStayAndAreDrawnGrey) {
    const std::unique_ptr<CAccelMapDlg> editor = OpenEditor();
    CAccelMapDlg& dialog = *editor;

    SelectCommand(dialog, 32865);  // F1, built in
    ASSERT_EQ(dialog.m_accelList->count(), 1);
    dialog.m_accelList->setFocus();
    dialog.m_accelList->setCurrentRow(0);
    dialog.m_removeButton->click();
    // The refusal comes as a message box, which g_messageBoxAnswer answers without a user. Its
    // text is kept in g_lastMessageBoxText.
    EXPECT_EQ(g_lastMessageBoxText, "Unable to remove this\naccelerator (Locked)");
    EXPECT_EQ(dialog.m_accelList->count(), 1);
    EXPECT_EQ(Bindings(working, 32865).size(), 1u);
    EXPECT_EQ(HighlightedPixels(dialog.m_accelList, 0), 0)
        << "a selected locked line is not highlighted";

    // A binding of the user's own is highlighted when selected, and goes.
    SelectCommand(dialog, 32804);
    ASSERT_EQ(dialog.m_accelList->count(), 1);
    dialog.m_accelList->setCurrentRow(0);
    EXPECT_GT(HighlightedPixels(dialog.m_accelList, 0), 0);
    // The earlier refusal's text is cleared, so an empty string after the click shows that this
    // removal raised no message box.
    g_lastMessageBoxText.clear();
    dialog.m_removeButton->click();
    EXPECT_TRUE(g_lastMessageBoxText.empty()) << g_lastMessageBoxText;
    EXPECT_EQ(dialog.m_accelList->count(), 0);
    EXPECT_TRUE(Bindings(working, 32804).empty());

    // All defaults back: Alt+Q again, F1 untouched.
    dialog.m_restoreButton->click();
    SelectCommand(dialog, 32804);
    ASSERT_EQ(dialog.m_accelList->count(), 1);
    EXPECT_EQ(dialog.m_accelList->item(0)->text(), QStringLiteral("Alt+Q"));
    // Restoring neither drops the locked binding nor adds it a second time.
    EXPECT_EQ(Bindings(working, 32865).size(), 1u);
}

TEST_F(AccelEditor, ControlsFollowWhatTheManagerHolds) {
    // DoModal has to return by itself here: nothing is queued to close the dialog, so a dialog
    // that opened would leave the test waiting.
    CAccelMapDlg none(nullptr, frame.get());
    EXPECT_EQ(none.DoModal(), IDCANCEL) << "no manager: the dialog ends at once";

    CAcceleratorManager empty;
    CAccelMapDlg nothing(&empty, frame.get());
    ASSERT_TRUE(nothing.OnInitDialog());
    // With no commands to edit, each of these controls must still exist under its "ctl" name but
    // be disabled.
    for (int id : {1147, 1169, 1149, 1172}) {
        QWidget* control = nothing.findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
        ASSERT_NE(control, nullptr) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }

    CAcceleratorManager unsaved;
    // A binding is added but SaveDefaults is not called, so there is a command to edit and nothing
    // to restore. That is why the two buttons differ.
    unsaved.AddAccel(kAccelVirtKey | kAccelAlt, 32804, 'Q', "File/Quick", false);
    CAccelMapDlg fresh(&unsaved, frame.get());
    ASSERT_TRUE(fresh.OnInitDialog());
    EXPECT_TRUE(fresh.m_applyButton->isEnabled());
    EXPECT_FALSE(fresh.m_restoreButton->isEnabled()) << "no defaults were remembered";
    // No row was selected by the test, so the one line shown proves that OnInitDialog selects the
    // first command itself.
    EXPECT_EQ(fresh.m_accelList->count(), 1) << "the first command is shown";
}

// Command 32883 in the running frame: Cancel leaves everything, OK puts the bindings in force
// and writes the user's file.
// Once the editor is up: 32804 loses Alt+Q for Ctrl+Shift+Q, and the editor closes with the
// button given.
static void RebindQuickConnectOnceOpen(int closeWith) {
    // The zero timer is queued before the caller runs the command, which blocks in the dialog's
    // own event loop. That loop fires the timer, and by then the editor is the active modal
    // widget. Arming it after the command would be too late.
    QTimer::singleShot(0, [closeWith] {
        auto* dialog = qobject_cast<CAccelMapDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the editor is not open";
            return;
        }
        SelectCommand(*dialog, 32804);
        // Removal acts on the current line, so the row is set first. The old key goes before the
        // new one is added, leaving 32804 with a single binding.
        dialog->m_accelList->setCurrentRow(0);
        dialog->m_removeButton->click();
        Capture(dialog->m_keyEdit, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        dialog->m_applyButton->click();
        ButtonOf(*dialog, closeWith)->click();
    });
}

TEST_F(AccelEditor, TheCommandKeepsOnlyWhatOkConfirms) {
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->FindAction(ID_CUSTOMIZE_KEYS)->isEnabled());
    const QList<QKeySequence> altQ{QKeySequence(Qt::ALT | Qt::Key_Q)};
    ASSERT_EQ(Keys(32804), altQ);
    const auto edit = RebindQuickConnectOnceOpen;
    // Each call arms one timer for one opening of the editor, so it is repeated before the second
    // OnCommand.
    edit(IDCANCEL);
    frame->OnCommand(ID_CUSTOMIZE_KEYS);
    EXPECT_EQ(Keys(32804), altQ);
    ASSERT_EQ(Bindings(AppAccelManager(), 32804).size(), 1u);
    EXPECT_EQ(Bindings(AppAccelManager(), 32804)[0].m_key, 'Q');
    EXPECT_FALSE(fs::exists(BindingFile())) << "Cancel writes nothing";

    edit(IDOK);
    frame->OnCommand(ID_CUSTOMIZE_KEYS);
    EXPECT_EQ(Keys(32804), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q)});
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(DecodeBindingFile(ReadWholeFile(BindingFile()), words)) << "OK writes the file";
    // A command's word has its id in the low half and its number of bindings in the high half, so
    // this looks for 32804 with exactly one. The bindings follow it directly.
    const auto at = std::find(words.begin(), words.end(), 32804u | (1u << 16));
    ASSERT_TRUE(at != words.end() && at + 1 != words.end());
    // The low half 0x0051 is 'Q', and the byte 0x0D above it holds the virtual-key, Ctrl and Shift
    // flags.
    EXPECT_EQ(at[1], 0x020D0051u);
}

TEST_F(AccelEditor, FavouritesFollowTheAddressBook) {
    const std::string book = (home / "Address.bok").string();
    bookfx::WriteFile(book, bookfx::Book({bookfx::MakeSite("First", "first.example.org"),
                                          bookfx::MakeSite("group-Second", "second.example.org")}));
    g_userProfile.m_bookPath = book;
    g_userProfile.m_favoriteCount = 0;
    frame->BuildFavoriteMenu();
    QMenu* file = frame->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    // The action exists whether or not a menu shows it. The same pointer is looked for before and
    // after, so the menu has to reuse this action and not make another.
    QAction* favourite = frame->CommandAction(ID_FAVORITE_FIRST, QString());
    ASSERT_FALSE(file->actions().contains(favourite));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CAddrBookDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the address book is not open";
            return;
        }
        // Row 1 is the second site, "group-Second". The book is then left through reject, so the
        // favourite has to reach the menu without an OK.
        dialog->SiteList()->setCurrentRow(1);
        dialog->AddFavorite();
        dialog->reject();
    });
    frame->OnCommand(ID_ADDRESS_BOOK);
    EXPECT_TRUE(file->actions().contains(favourite));
    // The label drops the "group-" part of the site name and adds the favourite's number as its
    // menu letter.
    EXPECT_EQ(favourite->text(), QStringLiteral("Second(&1)"));
}

TEST_F(AccelEditor, KeysOnTheMenuBarsLettersRunTheirCommands) {
    BbsHostProcess host;
    const std::string log = (home / "host.log").string();
    const int port = host.Start({"--kind", "firebird", "--port", "0", "--no-login",
                                 "--idle-timeout", "30", "--log", QString::fromStdString(log)});
    // The host is asked for port 0 and Start returns the port it really got, or 0 when it did not
    // start. Such a machine skips the test instead of failing it.
    if (port == 0) GTEST_SKIP() << "the test BBS host did not start (python3 missing?)";
    const std::string book = (home / "Address.bok").string();
    bookfx::WriteFile(book, bookfx::Book({bookfx::MakeSite("Live", "127.0.0.1", port)}));
    g_userProfile.m_bookPath = book;
    g_userProfile.m_favoriteCount = 1;
    g_userProfile.m_favorites[0] = "Live";
    g_options.MenuFavTop = true;
    frame->BuildFavoriteMenu();  // "Live(&1)" on the menu bar: Alt+1 is its letter as well
    // Static because a Qt message handler is a plain function pointer: its lambda cannot capture,
    // but it can use a static local. It is cleared since it would keep its contents if the test
    // were repeated in one process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    // Counts the connections noted in the host's log. The file is read afresh on each call because
    // Spin polls this while the host, a separate process, is still writing.
    auto opens = [&] {
        const std::string text = ReadWholeFile(log);
        int n = 0;
        for (std::size_t at = text.find(" open "); at != std::string::npos;
             at = text.find(" open ", at + 1))
            ++n;
        return n;
    };
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    // Qt delivers window shortcuts only in the active window, so a key sent earlier could be lost
    // and look like a missing binding.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    // Alt+1 is both the favourite's binding and the letter of "Live(&1)" on the menu bar. Qt warns
    // of an ambiguous shortcut and runs neither when two owners claim a key, which is what the
    // collected warnings are searched for at the end.
    QTest::keyClick(frame.get(), Qt::Key_1, Qt::AltModifier);
    EXPECT_TRUE(Spin([&] { return opens() == 1; })) << "Alt+1 opens the first favourite";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The editor counts a menu letter as free; bound there, it runs its command.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CAccelMapDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the editor is not open";
            return;
        }
        SelectCommand(*dialog, ID_FAVORITE_FIRST);
        Capture(dialog->m_keyEdit, Qt::Key_F, Qt::AltModifier);
        dialog->m_applyButton->click();
        EXPECT_TRUE(dialog->m_inUseText->text().isEmpty()) << "文件(&F)'s letter is free";
        ButtonOf(*dialog, IDOK)->click();
    });
    frame->OnCommand(ID_CUSTOMIZE_KEYS);
    ASSERT_TRUE(Keys(ID_FAVORITE_FIRST).contains(QKeySequence(Qt::ALT | Qt::Key_F)));
    // The editor was the active window, so the frame is made active again before the next key.
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(Spin([&] { return opens() == 2; }))
        << "Alt+F runs the favourite, not the File menu";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    qInstallMessageHandler(previous);
    for (const QString& text : warnings)
        EXPECT_FALSE(text.contains(QStringLiteral("Ambiguous"))) << text.toStdString();
    g_userProfile.m_favoriteCount = 0;
}

TEST_F(AccelEditor, TheCustomPopUpFollowsTheOptionAndTheLanguage) {
    // Off at start, switched on while the program runs: the pop-up appears with its items.
    WriteProfileInt("Setup", "ShowUserMenu", 0);
    // The frame from SetUp was created under the earlier setting, so a new one is built to start
    // with the pop-up switched off.
    MakeFrame();
    // The stream is a temporary and closes at the end of the statement, so the whole file is on
    // disk before LoadCustomCommands reads it.
    std::ofstream(home / "user" / "mycmds.txt", std::ios::binary)
        << "1; ctrl+alt+k; hello; false; \"hello\\r\"\n";
    frame->LoadCustomCommands("user/mycmds.txt");
    ASSERT_NE(frame->CustomCommands().CustomMenu(), nullptr);
    QAction* popup = frame->CustomCommands().CustomMenu()->menuAction();
    EXPECT_FALSE(popup->isVisible());
    WriteProfileInt("Setup", "ShowUserMenu", 1);
    // The reload must change the menu already there: popup was taken before it and is checked
    // after it on the same frame.
    frame->OnCommand(ID_OPTIONS_RELOAD);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(frame->menuBar()->actions().contains(popup));
    EXPECT_TRUE(frame->CustomCommands().CustomMenu()->actions().contains(frame->FindAction(42892)));

    // A language switch re-labels the pop-up and the edit command, and the way back too.
    fs::create_directories(home / "Language");
    // String 61203 becomes the pop-up's title and 136 the text of its first entry, which the first
    // row of the table below expects.
    std::ofstream(home / "Language" / "Test.ini", std::ios::binary)
        << "[Setting]\r\nLanguage=Testing\r\nLocale=en\r\n"
           "[String]\r\n61203=&User\r\n136=Customize\r\n147=Update\r\n";
    RefreshLanguageChoices();
    ASSERT_EQ(frame->CustomCommands().m_customEditToggle, 1);
    struct Switch {
        int command;
        const char* title;
        const char* customize;
    };
    // The pack comes first and the built-in language second, so the second round shows that the
    // pack's texts are replaced again and do not linger.
    const Switch switches[] = {{kLanguageFirstPackCommand, "&User", "Customize"},
                               {kLanguageBuiltinCommand, "自定义(&U)", "定制"}};
    for (const Switch& step : switches) {
        ASSERT_TRUE(theApp.OnCommand(step.command)) << step.title;
        EXPECT_EQ(frame->CustomCommands().CustomMenu()->title(), QString::fromUtf8(step.title));
        EXPECT_EQ(frame->CustomCommands().CustomMenu()->actions().first()->text(),
                  QString::fromUtf8(step.customize));
        EXPECT_EQ(frame->CustomCommands().CustomBar()->actions().first()->iconText(),
                  QString::fromUtf8(step.customize));
    }
    // The chosen language is global and outlives the frame, so it is set back for the tests that
    // follow.
    SelectLanguagePack(kDefaultLanguageName);
    g_languageCommandId = kLanguageBuiltinCommand;
}

TEST_F(AccelEditor, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    // Someone who can write into the data folder plants the name the bindings were once written
    // under first; its target lies outside and must stay as it is.
    const fs::path outside = home / "outside.txt";
    { std::ofstream(outside, std::ios::binary) << "keep me"; }
    fs::create_symlink(outside, home / "user" / "myaccel.dat.tmp");
    RebindQuickConnectOnceOpen(IDOK);
    frame->OnCommand(ID_CUSTOMIZE_KEYS);
    EXPECT_EQ(ReadWholeFile(outside), "keep me");
    // The binding file must be a file of its own. Had the link been renamed into place, the
    // bindings would live outside the folder.
    EXPECT_FALSE(fs::is_symlink(BindingFile()));
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(DecodeBindingFile(ReadWholeFile(BindingFile()), words))
        << "the bindings are written all the same";
    EXPECT_NE(std::find(words.begin(), words.end(), 32804u | (1u << 16)), words.end());
    for (const auto& entry : fs::directory_iterator(home / "user")) {
        const std::string name = entry.path().filename().string();
        // Any other name beginning with "myaccel" would be a temporary file left behind by the
        // write. Unrelated files in the folder are let through by the last condition.
        EXPECT_TRUE(name == "myaccel.dat" || name == "myaccel.dat.tmp" ||
                    !name.starts_with("myaccel"))
            << name;
    }
}
