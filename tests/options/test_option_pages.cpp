// The system options sheet with real widgets (offscreen): every classic page's controls load
// from the option store and store back after OK, and the settings file holds them after a
// restart; ranges refused; the away-time list; Cancel; the advanced tree's conversions, caret
// presets, control port and file rules; the tree control's check-box groups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include "settings/KeyboardEdit.h"
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QRegularExpression>
#include <QAbstractButton>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/OptAdvPage.h"
#include "settings/OptionPages.h"
#include "settings/OptionsSheet.h"
#include "settings/TreeOptionsCtrl.h"
#include "settings/UserProfile.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

namespace fs = std::filesystem;

namespace {

// Looks through all top-level widgets, because the sheet is created inside the call that shows it
// and no test holds a pointer to it. The visibility check skips a sheet that is closed but still
// alive. Null means no sheet is open.
CSetSheet* OpenSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<CSetSheet*>(w); sheet && sheet->isVisible()) return sheet;
    return nullptr;
}

// Runs the options sheet; act works on it and must end it.
void RunOptionsSheet(std::function<void(CSetSheet&)> act) {
    // The timer has to be queued before the sheet is shown: the call below returns only once the
    // sheet is closed, so act runs from the sheet's own event loop. The lambda keeps its own copy
    // of act.
    QTimer::singleShot(0, [act] {
        CSetSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        act(*sheet);
        // An ASSERT that fails inside act returns from act alone, so control still reaches this
        // line.
        if (sheet->isVisible()) sheet->reject();  // a failed check must not hang the test
    });
    ShowOptionsSheet();
}

// Switches the sheet to the page before handing it out, so calling this also changes the active
// index and counts as visiting the page. The result is null if the page is not a P. Classic pages
// can be asked for as COptPage, which is enough for Bindings and ControlById.
template <class P>
P* Page(CSetSheet& sheet, int index) {
    sheet.SetActivePage(index);
    return dynamic_cast<P*>(sheet.GetPage(index));
}

// Two values per bound control: the one put into the store first and the one typed over it.
struct TestValues {
    // The two must differ, or a control that ignored the typing would still pass.
    int first;
    int second;
};

// Picks values just inside the limits, so OK accepts them: a range of 10 to 255 would give 11 and
// 254.
TestValues ValuesFor(const OptionBinding& b) {
    switch (b.kind) {
    case OptionBinding::Kind::Int:
        // A number without a range can take any value, so two small different ones do.
        if (!b.ranged) return {3, 4};
        // INT_MAX as the upper limit stands for no limit, and then 1234 is typed instead of a huge
        // number.
        return {b.low + 1, b.high == INT_MAX ? 1234 : b.high - 1};
    // These are list positions, so a bound combo box needs at least four entries.
    case OptionBinding::Kind::Combo: return {1, 3};
    // Of the kinds that end here only Radios uses the numbers, as button positions. Check flips
    // its own state and Text takes its strings from TextFor.
    default: return {0, 1};
    }
}

// Text options hold GBK bytes while the edits hold QString, so both strings mix Chinese and ASCII
// characters to exercise the conversion in each direction.
std::string TextFor(bool second) { return Utf8ToGbk(second ? "乙文字b" : "甲a"); }

// Writes straight into g_options with no sheet open. A check box gets the opposite of its present
// value, so a control that merely showed the old state would be noticed; the other kinds get their
// first value.
void PutFirst(const OptionBinding& b) {
    const TestValues v = ValuesFor(b);
    // A bool that belongs to radio buttons is set from the button position instead: position 0 is
    // false.
    if (b.boolMember)
        g_options.*b.boolMember =
            b.kind == OptionBinding::Kind::Check ? !(g_options.*b.boolMember) : v.first != 0;
    // A binding may carry a bool, an int or a text member, so each pointer is tested before it is
    // used.
    if (b.intMember) g_options.*b.intMember = v.first;
    if (b.textMember) g_options.*b.textMember = TextFor(false);
}

// Checks the control shows the first value, then sets the second one on it.
void CheckShownAndType(const OptionBinding& b, const VexalOptions& before,
                       const std::string& where) {
    const TestValues v = ValuesFor(b);
    SCOPED_TRACE(where + " control " + std::to_string(b.controlId));
    switch (b.kind) {
    case OptionBinding::Kind::Check: {
        auto* box = static_cast<QCheckBox*>(b.control);
        EXPECT_EQ(box->isChecked(), before.*b.boolMember);
        // Flipped, not set to a fixed state, because the starting state differs from box to box.
        // ExpectSecond therefore expects the negation of before.
        box->setChecked(!box->isChecked());
        break;
    }
    case OptionBinding::Kind::Int: {
        auto* edit = static_cast<QLineEdit*>(b.control);
        EXPECT_EQ(edit->text(), QString::number(v.first));
        edit->setText(QString::number(v.second));
        break;
    }
    case OptionBinding::Kind::Text: {
        auto* edit = static_cast<QLineEdit*>(b.control);
        EXPECT_EQ(edit->text(), GbkToQString(TextFor(false)));
        edit->setText(GbkToQString(TextFor(true)));
        break;
    }
    case OptionBinding::Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(b.control);
        EXPECT_EQ(combo->currentIndex(), v.first);
        combo->setCurrentIndex(v.second);
        break;
    }
    case OptionBinding::Kind::Radios:
        // The position in radios is the stored value: with 0 stored the first button must be on,
        // and the second is then chosen to store 1.
        EXPECT_TRUE(b.radios[std::size_t(v.first)]->isChecked());
        b.radios[std::size_t(v.second)]->setChecked(true);
        break;
    }
}

// Compares the option store, not the widgets, so it works after the sheet is closed and again
// after a reload. It reads just the kind, the range, the id and the member pointers of the
// binding.
void ExpectSecond(const OptionBinding& b, const VexalOptions& before, const std::string& where) {
    const TestValues v = ValuesFor(b);
    SCOPED_TRACE(where + " control " + std::to_string(b.controlId));
    switch (b.kind) {
    case OptionBinding::Kind::Check:
        EXPECT_EQ(g_options.*b.boolMember, !(before.*b.boolMember));
        break;
    case OptionBinding::Kind::Int:
    case OptionBinding::Kind::Combo: EXPECT_EQ(g_options.*b.intMember, v.second); break;
    case OptionBinding::Kind::Text: EXPECT_EQ(g_options.*b.textMember, TextFor(true)); break;
    case OptionBinding::Kind::Radios:
        // Radio buttons can stand for a bool or an int. Position 1 is expected as true in the
        // first case and as 1 in the second.
        if (b.boolMember)
            EXPECT_EQ(g_options.*b.boolMember, v.second != 0);
        else
            EXPECT_EQ(g_options.*b.intMember, v.second);
        break;
    }
}

class OptionSheetTest : public ::testing::Test {
protected:
    // The order matters: the temporary home and its user folder must exist before LoadOptions
    // runs. The options are first set back to their defaults, because g_options is global and
    // would carry values over from the previous test.
    void SetUp() override {
        App<QApplication>();
        m_dir = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        std::ofstream(m_dir / "CoralWry.dat") << "ip";  // the IP switches load only with it
        g_options = VexalOptions();
        LoadOptions();
        // The last page is remembered in a global as well, so without this a test could open on
        // the page where an earlier one stopped.
        g_optionsPageIndex = 0;
        // Messages are collected here, so a test can count them and read their text.
        g_pageMessage = [this](QWidget*, const QString& text) { m_messages << text; };
        g_optionPageHooks.vbscriptAvailable = [] { return true; };
        g_optionsSheetHooks.hotKeysChanged = [this](const std::string& boss,
                                                    const std::string& summon) {
            // Both keys go into one string, the boss key first. With no boss key the entry starts
            // with the bar, as in "|Ctrl+Shift+W".
            m_hotKeys.push_back(boss + "|" + summon);
        };
        g_optionsSheetHooks.optionsApplied = [this] { ++m_applied; };
    }
    // The hooks set in SetUp capture this fixture, so they must be gone before it is destroyed.
    // The close-report switch is a global outside g_options, which SetUp does not reset.
    void TearDown() override {
        g_pageMessage = nullptr;
        g_optionPageHooks = OptionPageHooks();
        g_optionsSheetHooks = OptionsSheetHooks();
        g_simpleCloseReport = false;
    }
    // Declared first and so destroyed last: the folder outlives the other members.
    TempHome m_tempHome;
    fs::path m_dir;
    // Grows over the whole test. Tests that loop over cases clear it before each one.
    QStringList m_messages;
    std::vector<std::string> m_hotKeys;
    // Counts the sheets that were applied; a cancelled one must not raise it.
    int m_applied = 0;
};

// Every bound control of the seven classic pages: store → shown → typed → OK → stored, and
// the settings file gives the values back to a fresh program.
TEST_F(OptionSheetTest, EveryClassicControlRoundTripsThroughTheSettingsFile) {
    // Pass one only learns the bindings; pass two puts the first values into the store.
    std::vector<std::pair<int, OptionBinding>> bindings;
    // The copies outlive this sheet, so their control pointers must not be used once it is closed.
    // The later loops over this list read only option members, kinds, ranges and ids.
    RunOptionsSheet([&](CSetSheet& sheet) {
        for (int i = 0; i < 7; ++i)
            for (const OptionBinding& b : Page<COptPage>(sheet, i)->Bindings())
                bindings.push_back({i, b});
        sheet.reject();
    });
    // With an empty list every loop below would pass without checking anything.
    ASSERT_GT(bindings.size(), 50u);
    // Done between the two sheets, so that the second one has to load these values.
    for (const auto& [page, b] : bindings) PutFirst(b);
    // Taken after PutFirst, so it holds what the controls must show. A box that was on is now
    // stored as off, has to appear off, is ticked, and must be stored as on.
    const VexalOptions before = g_options;

    RunOptionsSheet([&](CSetSheet& sheet) {
        for (int i = 0; i < 7; ++i) {
            COptPage* page = Page<COptPage>(sheet, i);
            ASSERT_NE(page, nullptr);
            // The bindings are fetched again because their controls must belong to this sheet.
            for (const OptionBinding& b : page->Bindings())
                CheckShownAndType(b, before, "page " + std::to_string(i));
        }
        sheet.accept();
    });
    // A refused value would leave the sheet open and nothing stored. Stopping here prints the
    // refusal itself instead of a long list of mismatches.
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('\n')).toStdString();
    // The first sheet was cancelled, so just the second one counts.
    EXPECT_EQ(m_applied, 1);
    for (const auto& [page, b] : bindings)
        ExpectSecond(b, before, "stored, page " + std::to_string(page));

    // AutoSaveConfig was on: a restart finds every value in the real settings file.
    ASSERT_TRUE(fs::exists(m_dir / "user/Vexal.ini"));
    // Drops the values still in memory before the file is read.
    g_options = VexalOptions();
    LoadOptions();
    for (const auto& [page, b] : bindings)
        ExpectSecond(b, before, "reloaded, page " + std::to_string(page));
}

// Opens a new sheet for each case, types one text and presses OK. A refusal has two signs that
// must agree: the sheet is still visible and a message was given. An accepted text has neither.
TEST_F(OptionSheetTest, RangesAreRefusedAndKeepTheSheetOpenOnThatPage) {
    struct Case {
        int page, id;
        const char* text;
        bool accepted;
    };
    // Most rows sit at a limit. Control 1480 refuses 10 and takes 9, control 1068 refuses 9 and
    // takes 255, and "x" is refused as no number at all.
    const Case cases[] = {
        {1, 1287, "11", false}, {1, 1287, "48", true},   {1, 1286, "255", false},
        {1, 1286, "40", true},  {1, 1473, "7", false},   {1, 1285, "19", false},
        {1, 1285, "500", true}, {1, 1503, "256", false}, {1, 1472, "x", false},
        {3, 1068, "9", false},  {3, 1068, "255", true},  {6, 1480, "10", false},
        {6, 1480, "9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages of the previous case would otherwise make an accepted text look refused.
        m_messages.clear();
        bool stayed = false;
        RunOptionsSheet([&](CSetSheet& sheet) {
            auto* edit = qobject_cast<QLineEdit*>(Page<COptPage>(sheet, c.page)->ControlById(c.id));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromUtf8(c.text));
            sheet.accept();
            // Must be read before reject below hides the sheet.
            stayed = sheet.isVisible();
            if (stayed) {
                EXPECT_EQ(sheet.GetActiveIndex(), c.page);
                sheet.reject();
            }
        });
        EXPECT_EQ(stayed, !c.accepted);
        EXPECT_EQ(m_messages.isEmpty(), c.accepted);
    }
}

// The download tool's label offers what the shipped download script really starts for each
// value, read from the script itself.
TEST_F(OptionSheetTest, DownloadToolLabelNamesTheProgramsTheScriptStarts) {
    // Read from the source tree relative to the test data folder, so the test follows any change
    // made to the script.
    const std::string script =
        ReadWholeFile(fs::path(VEXAL_TEST_DATA) / "../../res/scripts/jc_link.vbs");
    std::vector<std::string> programs;  // in the order of the values 0, 1, 2, ...
    // Each search starts one character after the last hit, so every assignment is found once and
    // in the order of the script.
    for (std::size_t at = script.find("DownloadProgram = \""); at != std::string::npos;
         at = script.find("DownloadProgram = \"", at + 1)) {
        // The name runs from the opening quote to the first blank or closing quote, which cuts off
        // arguments: "tool -c" would give "tool".
        const std::size_t start = at + std::strlen("DownloadProgram = \"");
        programs.push_back(script.substr(start, script.find_first_of(" \"", start) - start));
    }
    // Guards the use of back() below and makes sure there are at least two numbered programs
    // besides the last one.
    ASSERT_GE(programs.size(), 3u);
    QString label;
    RunOptionsSheet([&](CSetSheet& sheet) {
        // The label is found by the start of its text. If none matches, label stays empty and the
        // checks below fail.
        for (QLabel* each : Page<COptPage>(sheet, 6)->findChildren<QLabel*>())
            if (each->text().startsWith(QString::fromUtf8("下载工具"))) label = each->text();
        sheet.reject();
    });
    // Stops before the last program, which the script uses for all remaining values and which has
    // no number in the label. Three programs p, q and r require "0-p" and "1-q", and then just
    // "r".
    for (std::size_t value = 0; value + 1 < programs.size(); ++value)
        EXPECT_TRUE(
            label.contains(QString::fromStdString(std::to_string(value) + "-" + programs[value])))
            << label.toStdString();
    EXPECT_TRUE(label.contains(QString::fromStdString(programs.back())))
        << label.toStdString();  // every other value
    EXPECT_FALSE(label.contains(QString::fromUtf8("迅雷")));
}

// No page of the sheet speaks of what holds only on Windows: its versions, ClearType, its
// font names. (Transparency and font smoothing are worded as they work here.)
TEST_F(OptionSheetTest, NoTextSpeaksOfWindows) {
    // Matches anywhere in a text and minds upper and lower case, so a new label with "XP" inside a
    // longer word would be reported too.
    static const QRegularExpression windowsOnly(
        QStringLiteral("Windows|XP|ClearType|SimSun|GB_2312"));
    QStringList found;
    // Texts are gathered, not checked on the spot, so that one failure lists all of them.
    const auto check = [&](const QString& text) {
        if (text.contains(windowsOnly)) found << text;
    };
    RunOptionsSheet([&](CSetSheet& sheet) {
        // Uses the sheet's own page count, so a page added later is covered without a change here.
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            QWidget* page = sheet.GetPage(i);
            sheet.SetActivePage(i);
            for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) check(b->text());
            for (QLabel* l : page->findChildren<QLabel*>()) check(l->text());
            // Walks the items at every depth but reads their first column only; the option values
            // shown beside them are not looked at.
            for (QTreeWidget* tree : page->findChildren<QTreeWidget*>())
                for (QTreeWidgetItemIterator it(tree); *it; ++it) check((*it)->text(0));
        }
        sheet.reject();
    });
    EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
}

// Opens the page and presses OK without touching the list, so the rounding happens on load and the
// rounded value is what gets stored.
TEST_F(OptionSheetTest, AwayTimeListShowsTheNextStepAndStoresItsSeconds) {
    struct Case {
        int stored;
        const char* shown;
        int after;
    };
    // 1000 seconds is no entry of the list, so the next one, 30 minutes or 1800 seconds, is taken.
    // 10000 lies beyond the last entry and falls back to 2 hours, 7200 seconds. 0 and 300 are
    // entries and stay as they are.
    const Case cases[] = {
        {1000, "30分钟", 1800}, {10000, "2 小时", 7200}, {0, "从不", 0}, {300, "5 分钟", 300}};
    for (const Case& c : cases) {
        g_options.AutoProtectTime = c.stored;
        RunOptionsSheet([&](CSetSheet& sheet) {
            auto* combo = qobject_cast<QComboBox*>(Page<COptPage>(sheet, 2)->ControlById(1036));
            EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.shown));
            sheet.accept();
        });
        EXPECT_EQ(g_options.AutoProtectTime, c.after);
    }
}

TEST_F(OptionSheetTest, CancelLeavesTheOptionsAndTheFileByteIdentical) {
    // With automatic saving on, OK would write the file, so an unchanged file means something
    // here.
    g_options.AutoSaveConfig = true;
    // Writes the file once to have bytes to compare with.
    ASSERT_TRUE(SaveOptions());
    const std::string file = ReadWholeFile(m_dir / "user/Vexal.ini");
    const VexalOptions before = g_options;
    RunOptionsSheet([&](CSetSheet& sheet) {
        // Visits every page first, so all of them have been shown before Cancel and not just the
        // edited ones.
        for (int i = 0; i < 8; ++i) sheet.SetActivePage(i);
        // One change of each sort follows: a check box, a number on a classic page and a number in
        // the tree.
        static_cast<QCheckBox*>(Page<COptPage>(sheet, 0)->ControlById(1115))
            ->setChecked(!before.UseMouse);
        static_cast<QLineEdit*>(Page<COptPage>(sheet, 1)->ControlById(1287))->setText("30");
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        adv->m_tree->SetEditText(adv->FindItem("固定字号大小"), "30");
        // Leaves on a page other than the first and the edited ones, so the index checked below
        // can only come from this call.
        sheet.SetActivePage(2);
        sheet.reject();
    });
    EXPECT_EQ(ReadWholeFile(m_dir / "user/Vexal.ini"), file);
    EXPECT_EQ(g_options.UseMouse, before.UseMouse);
    EXPECT_EQ(g_options.TermHeight, before.TermHeight);
    EXPECT_EQ(g_options.FixFontSize, before.FixFontSize);
    // Cancel must not tell the rest of the program that options were applied.
    EXPECT_EQ(m_applied, 0);
    // The sheet reopens on the page it was closed on.
    EXPECT_EQ(g_optionsPageIndex, 2);
    RunOptionsSheet([](CSetSheet& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        sheet.reject();
    });
}

TEST_F(OptionSheetTest, AProgramPathIsTheFileSystemsOwnName) {
    // A program in a folder with Chinese characters: shown as its name reads, and kept as the
    // file system spells it (UTF-8), never as GBK bytes.
    g_options.AutoSaveConfig = false;
    g_options.BossExec = true;
    // A plain literal holding UTF-8 bytes, unlike the text options above, which go through
    // Utf8ToGbk.
    g_options.BossExecFile = "/opt/工具/隐藏.sh";
    RunOptionsSheet([](CSetSheet& sheet) {
        auto* boss = Page<COptBossPage>(sheet, 4);
        EXPECT_EQ(boss->m_execFileEdit->text(), QStringLiteral("/opt/工具/隐藏.sh"));
        boss->m_execFileEdit->setText(QStringLiteral("/opt/下载/老板键.sh"));
        sheet.accept();
    });
    // The typed path has to come back byte for byte in UTF-8.
    EXPECT_EQ(g_options.BossExecFile, "/opt/下载/老板键.sh");
}

TEST_F(OptionSheetTest, PageRulesOnOk) {
    // Without automatic saving OK changes the running program only.
    g_options.AutoSaveConfig = false;
    // Off and with the value 0, so that the click on the view page switches it on and meets the
    // zero.
    g_options.Transparent = false;
    g_options.Alpha = 0;
    g_options.BossExec = true;
    g_options.BossExecFile = "/usr/bin/true";
    // Page 3 edits this number but is not visited, so OK has to leave it alone.
    g_options.WarpNumber = 50;
    // These two switches live in g_userProfile, not in g_options. Each starts in the state
    // opposite to the one set below.
    g_userProfile.m_lastSiteOn = false;
    g_userProfile.m_dblClkTabToFaraway = true;
    RunOptionsSheet([](CSetSheet& sheet) {
        // The two switches of the program user's profile.
        auto* normal = Page<COptNormalPage>(sheet, 0);
        EXPECT_FALSE(normal->m_lastSiteCheck->isChecked());
        EXPECT_TRUE(normal->m_dblClkCheck->isChecked());
        normal->m_lastSiteCheck->setChecked(true);
        normal->m_dblClkCheck->setChecked(false);
        // Python state recognition follows the Python switch.
        normal->m_pythonCheck->click();
        EXPECT_EQ(normal->m_pythonStatusCheck->isEnabled(), normal->m_pythonCheck->isChecked());
        // Transparency with the value 0 becomes 120.
        auto* view = Page<COptViewPage>(sheet, 1);
        // click() is used because setChecked() does not emit clicked(), so a handler connected to
        // that signal would not run.
        view->m_transparentCheck->click();
        EXPECT_EQ(static_cast<QLineEdit*>(view->ControlById(1503))->text(), "120");
        // An empty file turns running it off, whatever its box says.
        auto* boss = Page<COptBossPage>(sheet, 4);
        EXPECT_TRUE(boss->m_execCheck->isChecked());
        // The box stays ticked on purpose: the empty file alone must turn BossExec off.
        boss->m_execFileEdit->clear();
        // The boss key: "禁用" clears it.
        boss->m_disableCheck->click();
        EXPECT_FALSE(boss->m_keyEdit->isEnabled());
        sheet.accept();
    });
    EXPECT_TRUE(g_userProfile.m_lastSiteOn);
    EXPECT_FALSE(g_userProfile.m_dblClkTabToFaraway);
    EXPECT_TRUE(g_options.Transparent);
    EXPECT_EQ(g_options.Alpha, 120);
    EXPECT_FALSE(g_options.BossExec);
    EXPECT_TRUE(g_options.BossExecFile.empty());
    EXPECT_EQ(g_options.WarpNumber, 50);  // the editing page was never opened
    EXPECT_EQ(g_options.BossHotkey, "");
    // One OK announces the keys once, even though several pages took part.
    ASSERT_EQ(m_hotKeys.size(), 1u);
    // The boss key is empty after the disabling, and the summon key is the one that was loaded.
    EXPECT_EQ(m_hotKeys[0], "|Ctrl+Shift+W");
    EXPECT_FALSE(fs::exists(m_dir / "user/Vexal.ini"));

    // A summon key changed only in the tree announces the hot keys again.
    m_hotKeys.clear();
    // The boss page is not opened this time, so the announcement has to come from the tree's
    // change.
    RunOptionsSheet([](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        adv->m_tree->SetEditText(adv->FindItem("呼出热键（留空则禁用）"), "Ctrl+Alt+Z");
        sheet.accept();
    });
    EXPECT_EQ(g_options.Hotkey, "Ctrl+Alt+Z");
    ASSERT_EQ(m_hotKeys.size(), 1u);
    EXPECT_EQ(m_hotKeys[0], "|Ctrl+Alt+Z");
    // Nothing changed: nothing announced.
    m_hotKeys.clear();
    // The options hold both keys from the sheets before, and an OK with equal keys must stay
    // silent.
    RunOptionsSheet([](CSetSheet& sheet) { sheet.accept(); });
    EXPECT_TRUE(m_hotKeys.empty());
}

TEST_F(OptionSheetTest, ShowIpNeedsTheDatabaseFile) {
    // Takes away the file that SetUp wrote for every test.
    fs::remove(m_dir / "CoralWry.dat");
    g_options.ShowIP = false;
    RunOptionsSheet([&](CSetSheet& sheet) {
        auto* tools = Page<COptToolsPage>(sheet, 5);
        // The click ticks the box, and the page takes the tick back at once and says why.
        tools->m_showIpCheck->click();
        EXPECT_FALSE(tools->m_showIpCheck->isChecked());
        sheet.accept();
    });
    // One message from the click and none from OK, since the box is off again by then. It is an
    // ASSERT because the next line reads the first entry.
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("CoralWry.dat")) << m_messages[0].toStdString();
    EXPECT_FALSE(g_options.ShowIP);
}

// ---- the advanced tree ----

TEST_F(OptionSheetTest, TreeConversionsBetweenOptionsAndItems) {
    // Each row gives three stored numbers, the radio text each must select, and the number stored
    // after an OK without edits.
    struct Case {
        int bold, ask, gb;
        const char* boldShown;
        const char* askShown;
        const char* gbShown;
        int boldStored, askStored, gbStored;
    };
    // Numbers that match no choice are moved to one: weight 650 is shown as SEMIBOLD and stored as
    // 600, 950 becomes BOLD with 700, answer 9 becomes the waiting choice with 4, and charset 77
    // becomes DEFAULT with 1. Numbers that match, such as 134, stay.
    const Case cases[] = {
        {650, 0, 134, "SEMIBOLD", "不提问，默认答案为0", "GB2312", 600, 0, 134},
        {950, -1, 77, "BOLD", "提问", "DEFAULT", 700, -1, 1},
        {0, 9, 0, "无所谓", "不提问，等待", "ANSI", 0, 4, 0},
    };
    for (const Case& c : cases) {
        g_options.BoldWeight = c.bold;
        g_options.AskDlg = c.ask;
        g_options.gbCharSet = c.gb;
        RunOptionsSheet([&](CSetSheet& sheet) {
            COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
            CTreeOptionsCtrl* tree = adv->m_tree;
            auto shown = [&](const char* group) {
                QTreeWidgetItem* item = adv->FindItem(group);
                // A group with nothing selected gives -1. The empty text returned then matches no
                // expected one, so the check fails without asking for child -1.
                const int n = tree->GetRadioIndex(item);
                return n < 0 ? QString() : item->child(n)->text(0);
            };
            EXPECT_EQ(shown("粗体显示时的weight"), QString::fromUtf8(c.boldShown));
            EXPECT_EQ(shown("在连续下载时是否出现“这是在文章末尾，强行返回”之类的提示框"),
                      QString::fromUtf8(c.askShown));
            EXPECT_EQ(shown("简体站点输出字体编码"), QString::fromUtf8(c.gbShown));
            sheet.accept();
        });
        EXPECT_EQ(g_options.BoldWeight, c.boldStored);
        EXPECT_EQ(g_options.AskDlg, c.askStored);
        EXPECT_EQ(g_options.gbCharSet, c.gbStored);
    }
}

// The preset group and the three items for height, width and centring drive each other: choosing a
// preset fills in the items, and changing an item selects the preset that fits, or the custom
// entry at index 4 if none does.
TEST_F(OptionSheetTest, CaretPresetsFollowTheSizeItemsBothWays) {
    RunOptionsSheet([](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        CTreeOptionsCtrl* tree = adv->m_tree;
        QTreeWidgetItem* style = adv->FindItem("光标风格");
        QTreeWidgetItem* height = adv->FindItem(
            "光标高度，正数时以像素为单位，0=不显示,-10=汉字高度，-9=汉字高度*9/10...");
        QTreeWidgetItem* width = adv->FindItem("光标宽度，取值含义同上，默认-5=半角字符宽度");
        QTreeWidgetItem* centre = adv->FindItem("光标垂直居中");
        EXPECT_EQ(tree->GetRadioIndex(style), 0);  // the defaults are the first preset
        tree->SetRadioButton(style->child(1));     // "竖线"
        // Preset 1 sets all three items together: height -10, width 1 and centring on.
        EXPECT_EQ(tree->GetEditText(height), "-10");
        EXPECT_EQ(tree->GetEditText(width), "1");
        EXPECT_TRUE(tree->GetCheckBox(centre));
        // A committed width of 2 is no preset: "自定义".
        width->setText(CTreeOptionsCtrl::kValueColumn, "2");
        EXPECT_EQ(tree->GetRadioIndex(style), 4);
        // With the width back at 1 all three items fit preset 1 again, so the group leaves the
        // custom entry by itself.
        width->setText(CTreeOptionsCtrl::kValueColumn, "1");
        EXPECT_EQ(tree->GetRadioIndex(style), 1);
        // Centring is part of the match: height and width still fit, but this alone makes it
        // custom.
        tree->SetCheckBox(centre, false);
        EXPECT_EQ(tree->GetRadioIndex(style), 4);
        // Preset 3 has to switch on the centring that was just cleared, as the stored options
        // below show.
        tree->SetRadioButton(style->child(3));
        EXPECT_TRUE(adv->m_modified);
        sheet.accept();
    });
    EXPECT_EQ(g_options.CARET_H, -8);
    EXPECT_EQ(g_options.CARET_W, -5);
    EXPECT_TRUE(g_options.CaretCenter);
}

TEST_F(OptionSheetTest, ControlPortOneClampedRangeInTheTreeAndAtLoad) {
    const char* port = "控制端口号（用于Vexal不同实例间通信）";
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Both ends of the range are tried from both sides: 1025 and 65516 are the outermost ports
    // accepted. The last row is the largest int, which must be refused like any other number above
    // the range.
    const Case cases[] = {
        {"1024", false}, {"1025", true}, {"65516", true}, {"65517", false}, {"2147483647", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.clear();
        // An accepted case stores its port, so each case starts again from the same one.
        g_options.ControlPort = 47503;
        RunOptionsSheet([&](CSetSheet& sheet) {
            COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
            EXPECT_EQ(adv->m_tree->GetEditText(adv->FindItem(port)), "47503");
            adv->m_tree->SetEditText(adv->FindItem(port), QString::fromUtf8(c.typed));
            // If the port is refused the sheet stays open, and RunOptionsSheet cancels it after
            // this function ends.
            sheet.accept();
        });
        EXPECT_EQ(m_messages.isEmpty(), c.accepted);
        // A refused port leaves the old 47503 in place; it is not moved to the nearest limit.
        EXPECT_EQ(g_options.ControlPort, c.accepted ? std::atoi(c.typed) : 47503);
    }
    // 1025 read back from the settings shows 1025: the same rule as the tree's.
    g_options.ControlPort = 1025;
    // Goes through the settings file, so the range check made while loading is exercised at its
    // lowest port.
    SaveOptions();
    LoadOptions();
    RunOptionsSheet([&](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        EXPECT_EQ(adv->m_tree->GetEditText(adv->FindItem(port)), "1025");
        sheet.reject();
    });
}

TEST_F(OptionSheetTest, TreeFileRulesAndTheRunningOnlySwitch) {
    struct Case {
        const char* scriptDir;
        std::string stored;
    };
    // An empty folder becomes the default one, a relative folder is put under the program folder,
    // and an absolute one stays. A slash or backslash at the end is dropped. g_programDir ends
    // with its separator, so names are appended directly.
    const Case cases[] = {{"", g_programDir + "script"},
                          {"myscripts\\", g_programDir + "myscripts"},
                          {"/opt/s/", "/opt/s"}};
    for (const Case& c : cases) {
        RunOptionsSheet([&](CSetSheet& sheet) {
            COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
            adv->m_tree->SetEditText(adv->FindItem("默认脚本目录"), QString::fromUtf8(c.scriptDir));
            // An empty file name falls back to the default file in the user folder.
            adv->m_tree->SetEditText(adv->FindItem("自定义命令/按钮源文件"), "");
            // The 0 is a switch and not a name, so it must be stored as it is and not turned into
            // a path.
            adv->m_tree->SetEditText(adv->FindItem("信件声音文件，0表示不播放"), "0");
            adv->m_tree->SetCheckBox(adv->FindItem("使用简单站点报告格式"), true);
            sheet.accept();
        });
        EXPECT_EQ(g_options.ScriptDir, c.stored);
        EXPECT_EQ(g_options.KeyTableFile, g_programDir + "user/mycmds.txt");
        EXPECT_EQ(g_options.MailWaveFile, "0");
        // The switch goes to a global of its own and not to g_options.
        EXPECT_TRUE(g_simpleCloseReport);
    }
    // The paths are shown relative to the program folder.
    RunOptionsSheet([&](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        EXPECT_EQ(adv->m_tree->GetEditText(adv->FindItem("自定义命令/按钮源文件")),
                  "user/mycmds.txt");
        sheet.reject();
    });
    ASSERT_TRUE(SaveOptions());
    // Searches the whole file for the word, so no saved key may contain "Simple".
    EXPECT_EQ(ReadWholeFile(m_dir / "user/Vexal.ini").find("Simple"), std::string::npos);
}

// Every check box of the tree: toggled, stored, saved and found again after a restart.
TEST_F(OptionSheetTest, EveryTreeCheckBoxRoundTripsThroughTheSettingsFile) {
    // Boxes are remembered by their text, because the items are gone with the first sheet and the
    // second one builds new ones.
    std::vector<QString> texts;
    std::vector<bool> toggled;
    RunOptionsSheet([&](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        QTreeWidgetItemIterator it(adv->m_tree);
        // All wanted states are read before any box is changed. A change can spread to a parent or
        // child box, which would falsify a state read afterwards.
        for (; *it; ++it) {
            QTreeWidgetItem* item = *it;
            if (CTreeOptionsCtrl::KindOf(item) != CTreeOptionsCtrl::Kind::Check) continue;
            if (item->text(0) == QString::fromUtf8("使用简单站点报告格式"))
                continue;  // never saved
            texts.push_back(item->text(0));
            toggled.push_back(!adv->m_tree->GetCheckBox(item));
        }
        // FindItem looks up by text, so each box needs a text of its own.
        for (std::size_t i = 0; i < texts.size(); ++i)
            adv->m_tree->SetCheckBox(adv->FindItem(texts[i].toUtf8().constData()), toggled[i]);
        sheet.accept();
    });
    ASSERT_GT(texts.size(), 55u);
    // Each box was turned away from the state it had loaded with, so one that was not saved shows
    // up here with its old state.
    g_options = VexalOptions();
    LoadOptions();
    RunOptionsSheet([&](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(adv->m_tree->GetCheckBox(adv->FindItem(texts[i].toUtf8().constData())),
                      toggled[i])
                << texts[i].toStdString();
        sheet.reject();
    });
}

TEST_F(OptionSheetTest, TreeNumbersAreCheckedAndTakeNoTypedMinus) {
    RunOptionsSheet([&](CSetSheet& sheet) {
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        QTreeWidgetItem* size = adv->FindItem("固定字号大小");
        ASSERT_NE(size, nullptr);
        // The item is looked up by its text, so a second one with the same text would make the
        // lookup ambiguous.
        int count = 0;
        QTreeWidgetItemIterator it(adv->m_tree);
        for (; *it; ++it) count += (*it)->text(0) == QString::fromUtf8("固定字号大小");
        EXPECT_EQ(count, 1);
        // A bare edit without the tree: the key events are sent to it directly, so it needs no
        // focus.
        CNumTreeOptionsEdit edit;
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
        QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(&edit, &minus);
        QApplication::sendEvent(&edit, &five);
        // The minus is swallowed and the digit after it still arrives.
        EXPECT_EQ(edit.text(), "5");
        // 101 is just above the limit and keeps the sheet open; 100 is then accepted in the same
        // sheet.
        adv->m_tree->SetEditText(size, "101");
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible());
        adv->m_tree->SetEditText(size, "100");
        sheet.accept();
    });
    // The message comes from the first OK alone.
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(g_options.FixFontSize, 100);
}

TEST_F(OptionSheetTest, TransparencyChangedOnlyInTheTreeIsKept) {
    g_options.Transparent = false;
    g_options.CtrlVPaste = true;
    RunOptionsSheet([&](CSetSheet& sheet) {
        // Both pages are opened and left untouched. They now hold values loaded before the tree
        // changed, and on OK these must not overwrite the tree's.
        Page<COptViewPage>(sheet, 1);
        Page<COptWarpPage>(sheet, 3);
        COptAdvPage* adv = Page<COptAdvPage>(sheet, 7);
        adv->m_tree->SetCheckBox(adv->FindItem("是否允许透明效果（需窗口合成器）"), true);
        adv->m_tree->SetCheckBox(adv->FindItem("是否允许将Ctrl+V定义为粘贴"), false);
        sheet.accept();
    });
    EXPECT_TRUE(g_options.Transparent);
    EXPECT_FALSE(g_options.CtrlVPaste);
}

TEST_F(OptionSheetTest, WrapSheetAloneStoresItsOptions) {
    g_options.WarpNumber = 60;
    // AskWrapSettings opens a sheet of its own, so RunOptionsSheet cannot be used. The timer again
    // has to be queued before the blocking call.
    QTimer::singleShot(0, [] {
        CSetSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetPageCount(), 1);
        EXPECT_EQ(sheet->windowTitle(), QString::fromUtf8("系统参数设置"));
        auto* page = dynamic_cast<COptWarpPage*>(sheet->GetPage(0));
        static_cast<QLineEdit*>(page->ControlById(1068))->setText("70");
        // Switching wrapping off disables the number field, but the 70 typed before must still be
        // stored.
        page->m_autoWarpCheck->click();
        EXPECT_FALSE(page->ControlById(1068)->isEnabled());
        sheet->accept();
    });
    // True reports that the sheet was closed with OK.
    EXPECT_TRUE(AskWrapSettings());
    EXPECT_EQ(g_options.WarpNumber, 70);
    EXPECT_FALSE(g_options.AutoWarp);
}

// ---- the tree control itself ----

TEST(TreeOptionsCtrl, CheckBoxGroupsShowMixedAndNotifyEachChange) {
    App<QApplication>();
    CTreeOptionsCtrl tree;
    // An ASSERT, because the next line reads an entry of the strip.
    ASSERT_EQ(CTreeOptionsCtrl::ImageStrip().size(), 13u);
    EXPECT_FALSE(CTreeOptionsCtrl::ImageStrip()[1].pixmap(16, 16).toImage().isNull());
    QTreeWidgetItem* parent = tree.AddCheckItem("all", nullptr, false);
    QTreeWidgetItem* a = tree.AddCheckItem("a", parent, false);
    QTreeWidgetItem* b = tree.AddCheckItem("b", parent, false);
    std::vector<QTreeWidgetItem*> changed;
    // Connected after the items are added, so the list holds only what the calls below cause.
    QObject::connect(&tree, &CTreeOptionsCtrl::optionChanged,
                     [&](QTreeWidgetItem* item, int) { changed.push_back(item); });

    // One of two children is on, so the parent turns mixed. Its checked state goes from off to on,
    // and it is reported after the child.
    tree.SetCheckBox(a, true);
    EXPECT_EQ(CTreeOptionsCtrl::ImageOf(parent), CTreeOptionsCtrl::kMixed);
    EXPECT_TRUE(tree.GetCheckBox(parent));  // mixed counts as checked
    EXPECT_EQ(changed, (std::vector<QTreeWidgetItem*>{a, parent}));
    changed.clear();
    // The parent goes from mixed to checked. Its picture changes, but it counted as checked
    // before, so it is not reported.
    tree.SetCheckBox(b, true);
    EXPECT_EQ(CTreeOptionsCtrl::ImageOf(parent), CTreeOptionsCtrl::kChecked);
    EXPECT_EQ(changed, (std::vector<QTreeWidgetItem*>{b}));  // the parent stayed checked
    changed.clear();
    // Clearing the parent clears both children: three items change and three are reported.
    tree.SetCheckBox(parent, false);
    EXPECT_FALSE(tree.GetCheckBox(a));
    EXPECT_FALSE(tree.GetCheckBox(b));
    EXPECT_EQ(changed.size(), 3u);

    // A disabled item keeps its grey look through changes.
    tree.SetItemEnabled(a, false);
    // SetCheckBox still works on a disabled item. Here a is on and b off, so the parent is mixed
    // once more.
    tree.SetCheckBox(a, true);
    EXPECT_EQ(CTreeOptionsCtrl::ImageOf(a), CTreeOptionsCtrl::kCheckedDisabled);
    EXPECT_EQ(CTreeOptionsCtrl::ImageOf(parent), CTreeOptionsCtrl::kMixed);

    QTreeWidgetItem* group = tree.AddGroupItem("radios", QIcon(), nullptr);
    for (const char* t : {"x", "y", "z"}) tree.AddRadioItem(t, group, false);
    // No radio item was added as selected, which the group reports as -1.
    EXPECT_EQ(tree.GetRadioIndex(group), -1);
    changed.clear();
    tree.SetRadioButtonByIndex(group, 2);
    tree.SetRadioButtonByIndex(group, 2);  // already selected: no news
    EXPECT_EQ(tree.GetRadioIndex(group), 2);
    EXPECT_EQ(changed.size(), 1u);
}

}  // namespace

// Creates no QApplication: the tests get it through App<QApplication>() when they start.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
