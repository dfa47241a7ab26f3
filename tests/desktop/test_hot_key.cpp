// The hot-key record's two forms and the capture edit driven by real key events.
#include "session/core/HotKey.h"
#include "settings/KeyboardEdit.h"
#include "tests/lib/TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Checks that a hot key survives the trip between its text and its modifier and key-code pair, and
// that an edit control builds that same text from key presses. The plain fixture covers parsing,
// printing and the key-name table. The derived one puts the edit in a small dialog, feeds it key
// events or direct HandleKey calls, then reads back its text or a CHotKey. Both need the
// application object and the name lookup set up first.
class HotKeyTest : public ::testing::Test {
protected:
    // Runs once per suite, before a fixture is constructed. CaptureTest holds a QWidget by value,
    // so creating the application in SetUp would come too late.
    static void SetUpTestSuite() {
        App<QApplication>();
        InstallKeyNameLookup();
    }
};

TEST_F(HotKeyTest, TextFormsBothWays) {
    struct Case {
        const char* text;
        // Bit mask: Alt is 1, Ctrl 2 and Shift 4, so Ctrl+Shift is 6 and all three give 7.
        std::uint8_t modifiers;
        std::uint16_t vk;
        const char* shown;  // GetString of the parsed value
    };
    const Case cases[] = {
        {"Ctrl+Alt+B", 3, 'B', "Ctrl+Alt+B"},
        {"alt+ctrl+b", 3, 'B', "Ctrl+Alt+B"},
        {"shift+alt+ctrl+F12", 7, 123, "Ctrl+Alt+Shift+F12"},
        {"Ctrl+Shift+W", 6, 'W', "Ctrl+Shift+W"},
        {"return", 0, 13, "RETURN"},
        {"Ctrl+", 0, 0, ""},
        {"Ctrl+NOSUCHKEY", 0, 0, ""},
        {"Ctrl", 0, 0, ""},
        {"", 0, 0, ""},
        {"Ctrl+Alt+Shift+B+C", 7, 'B', "Ctrl+Alt+Shift+B"},  // a fifth part is not read
    };
    for (const Case& c : cases) {
        // Starts from a non-zero value, so the rows expecting 0, 0 prove that a failed parse
        // clears the old key and drops modifiers already read.
        CHotKey key(5, 77);
        key.SetString(c.text);
        EXPECT_EQ(key.m_modifiers, c.modifiers) << c.text;
        EXPECT_EQ(key.m_vk, c.vk) << c.text;
        EXPECT_EQ(key.GetString(), c.shown) << c.text;
    }
    EXPECT_EQ(CHotKey(7, 0).GetString(), "");
    EXPECT_FALSE(CHotKey(3, 'B').IsEqual(CHotKey(2, 'B')));
    EXPECT_TRUE(g_bossHotKey.IsEqual(CHotKey(3, 66)));
    EXPECT_EQ(g_summonHotKey.GetString(), "Ctrl+Shift+W");
}

TEST_F(HotKeyTest, KeyNameTable) {
    EXPECT_EQ(VkToKeyString(8), "BACK");
    EXPECT_EQ(VkToKeyString(135), "F24");
    EXPECT_EQ(VkToKeyString(254), "VK_OEM_CLEAR");
    EXPECT_EQ(VkToKeyString(200), "");
    EXPECT_EQ(KeyNameToVk("numpad0"), 96);
    // A modifier is no key name, which fits "Ctrl" alone parsing to nothing above.
    EXPECT_EQ(KeyNameToVk("Ctrl"), 0);
    EXPECT_EQ(KeyNameToVk("VK_SCROLL"), 145);
}

class CaptureTest : public HotKeyTest {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_dialog);
        m_edit = new CKeyboardEdit(&m_dialog);
        // Created after the edit, so it is next in the tab order; the Tab test relies on that. The
        // dialog owns both children.
        m_next = new QLineEdit(&m_dialog);
        layout->addWidget(m_edit);
        layout->addWidget(m_next);
        m_dialog.show();
        m_edit->setFocus();
        QApplication::processEvents();
    }
    QString Text() const { return m_edit->text(); }
    QWidget m_dialog;
    CKeyboardEdit* m_edit = nullptr;
    QLineEdit* m_next = nullptr;
};

TEST_F(CaptureTest, PressedCombinationIsRecordedAndANewPressStartsAgain) {
    QTest::keyPress(m_edit, Qt::Key_Control);
    EXPECT_EQ(Text(), "Ctrl");
    QTest::keyPress(m_edit, Qt::Key_Alt, Qt::ControlModifier);
    QTest::keyPress(m_edit, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Text(), "Ctrl+Alt+B");
    // Alt+B would be a dialog shortcut elsewhere; here the edit took it and typed nothing.
    QTest::keyRelease(m_edit, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(m_edit, Qt::Key_Alt, Qt::ControlModifier);
    QTest::keyRelease(m_edit, Qt::Key_Control);
    EXPECT_EQ(Text(), "Ctrl+Alt+B");
    CHotKey key;
    m_edit->GetHotKey(key);
    EXPECT_TRUE(key.IsEqual(CHotKey(3, 'B')));

    // An auto-repeat of a held key does not restart; a new press does, with what is held.
    m_edit->HandleKey('B', true, true);
    EXPECT_EQ(Text(), "Ctrl+Alt+B");
    // No separate Shift press is sent: the modifier comes from the event's own state.
    QTest::keyPress(m_edit, Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(Text(), "Shift+C");
    QTest::keyPress(m_edit, Qt::Key_F5);
    EXPECT_EQ(Text(), "F5");
}

TEST_F(CaptureTest, ModifierReleasedBeforeAKeyLeavesOnlyTheOthers) {
    m_edit->HandleKey(16, true, false);
    m_edit->HandleKey(17, true, false);
    // Shift went down first, yet the text keeps the fixed order, Ctrl before Shift.
    EXPECT_EQ(Text(), "Ctrl+Shift");
    m_edit->HandleKey(16, false, false);
    EXPECT_EQ(Text(), "Ctrl");
    std::uint16_t vk = 0;
    bool ctrl = false, alt = false, shift = false;
    // Held modifiers show as text but are no capture until another key joins them.
    EXPECT_FALSE(m_edit->GetCaptured(vk, ctrl, alt, shift));
}

TEST_F(CaptureTest, OneTabIsAKeyTheSecondMovesTheFocus) {
    QTest::keyPress(m_edit, Qt::Key_Tab);
    EXPECT_EQ(Text(), "TAB");
    EXPECT_TRUE(m_edit->hasFocus());
    QTest::keyPress(m_edit, Qt::Key_Tab);
    EXPECT_TRUE(m_next->hasFocus());
    EXPECT_EQ(Text(), "TAB");
}

TEST_F(CaptureTest, StoredTextSurvivesWithoutACapture) {
    m_edit->setText("Ctrl+Shift+W");
    CHotKey key(1, 'Q');
    m_edit->GetHotKey(key);
    EXPECT_TRUE(key.IsEqual(CHotKey(6, 'W')));
    m_edit->Reset();
    // Set again because the first read replaced it with Ctrl+Shift+W. Unlike SetString(""), which
    // clears the key, reading an empty edit leaves the caller's value alone.
    key = CHotKey(1, 'Q');
    m_edit->GetHotKey(key);
    EXPECT_TRUE(key.IsEqual(CHotKey(1, 'Q')));  // an empty edit changes nothing
}

}  // namespace
