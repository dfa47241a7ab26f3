// The address-book and quick-connect dialogs as real widgets (offscreen): the search filter,
// favourites, the site-list keys, saving, the clipboard and the quick-connect record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <deque>

#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "settings/QuickConnectDlg.h"
#include "settings/UserProfile.h"
#include "tests/book/BookFixtures.h"
#include "tests/lib/TempHome.h"

using namespace bookfx;

namespace {

// Stands in for the message boxes: what the dialog says is kept for checking, and questions are
// answered from a queue in order. With an empty queue Ask returns false, so a test that queues
// nothing answers No.
class ScriptedPrompter : public CBookPrompter {
public:
    void Message(const QString& text, const QString&, Icon) override { messages.push_back(text); }
    bool Ask(const QString& text, const QString&) override {
        questions.push_back(text);
        bool a = !answers.empty() && answers.front();
        // The pop needs its own emptiness test, because pop_front on an empty deque is undefined.
        if (!answers.empty()) answers.pop_front();
        return a;
    }
    std::vector<QString> messages, questions;
    std::deque<bool> answers;
};

using Names = std::vector<std::string>;

// Each test gets its own six-site book on disk and a shown dialog loaded from a profile with one
// favourite. Two sites match "alpha", at records 0 and 5, so a filtered row number and a record
// index differ.
class AddrBookDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The options are global to the process, so both are set before the dialog is built,
        // whatever an earlier test left in them.
        g_options.AddrFullName = false;
        g_options.AllowSameSiteName = false;
        path = dir.file("Address.bok");
        WriteFile(
            path,
            Book({MakeSite("bbs-Alpha", "alpha.example.org"), MakeSite("Beta", "beta.example.org"),
                  MakeSite("Gamma", "gamma.example.org"), MakeSite("x-Delta", "delta.example.org"),
                  MakeSite("Epsilon", "epsilon.example.org"),
                  MakeSite("alphabet", "alphabet.example.org")}));
        profile.m_bookPath = path;
        profile.m_userName = "Guest";
        profile.m_favoriteCount = 1;
        profile.m_favorites[0] = "Gamma";
        dlg = std::make_unique<CAddrBookDlg>();
        // The prompter goes in before the profile is loaded, so whatever the dialog says from here
        // on lands in the script.
        dlg->SetPrompter(&prompter);
        dlg->LoadFromProfile(profile);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
        // dialog.
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->show();
    }
    // Gives the texts as displayed, which may be short names or a filtered subset; OnDisk gives
    // the stored names.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < dlg->SiteList()->count(); ++i) rows << dlg->SiteList()->item(i)->text();
        return rows;
    }
    // Sends the key to the list widget itself, so the test goes through the dialog's key handling
    // instead of calling its slots.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(dlg->SiteList(), Qt::Key(key), mods);
    }
    // Yields null when the id belongs to something other than a line edit. Callers use the result
    // unchecked, so pass only ids of line edits.
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(dlg->Control(id)); }
    // Reads the file through a separate book object, so the result shows what was written and not
    // what the dialog holds in memory.
    Names OnDisk() const {
        CAddrBook b;
        b.m_bookPath = path;
        b.ReloadBook();
        return b.m_siteNames;
    }

    TempDir dir;
    std::string path;
    UserProfile profile;
    ScriptedPrompter prompter;
    // Members are destroyed in reverse order, so the dialog goes before the prompter whose address
    // it was given and before the folder with its book.
    std::unique_ptr<CAddrBookDlg> dlg;
};

}  // namespace

TEST_F(AddrBookDlgTest, ListShowsShortNamesAndTheFilterKeepsRecordIndexes) {
    // "bbs-Alpha" and "x-Delta" lose their prefixes here because AddrFullName is off.
    EXPECT_EQ(Rows(), (QStringList{"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "alphabet"}));
    // The match ignores case and works on the stored name; while a filter is set the rows show
    // full names.
    Edit(1496)->setText("ALPHA");
    EXPECT_EQ(Rows(), (QStringList{"bbs-Alpha", "alphabet"}));
    // The user role holds the index of the record in the book. Filtered row 1 therefore still
    // leads to record 5.
    EXPECT_EQ(dlg->SiteList()->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(dlg->SiteList()->item(1)->data(Qt::UserRole).toInt(), 5);
    // Neighbours in a filtered list need not be neighbours in the book (here records 0 and 5), so
    // moving by row would have no clear meaning.
    for (int id : CAddrBookDlg::k_addrBookReorderIds) EXPECT_FALSE(dlg->Control(id)->isEnabled());

    dlg->SiteList()->setCurrentRow(1);
    EXPECT_EQ(dlg->CaretRecord(), 5);
    EXPECT_EQ(Edit(1002)->text(), "alphabet.example.org");
    // Keys that change the book do nothing while filtered.
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(OnDisk().size(), 6u);
    // No question was asked, so Delete stopped before the confirmation. The size check alone would
    // also pass if it had asked and been told No.
    EXPECT_TRUE(prompter.questions.empty());

    // Backspace in the list clears the filter and keeps the site selected.
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(Edit(1496)->text().isEmpty());
    EXPECT_EQ(Rows().size(), 6);
    EXPECT_EQ(Rows()[0], "bbs-Alpha");  // full names after a search
    EXPECT_EQ(dlg->CaretRecord(), 5);
    for (int id : CAddrBookDlg::k_addrBookReorderIds) EXPECT_TRUE(dlg->Control(id)->isEnabled());

    // Connect on the second filtered row opens record 5.
    Edit(1496)->setText("alpha");
    dlg->SiteList()->setCurrentRow(1);
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Row 1 of the whole list is Beta, so these two checks fail if the row is taken for the record
    // index.
    EXPECT_EQ(dlg->m_site.Name(), "alphabet");
    EXPECT_EQ(dlg->m_site.Host(), "alphabet.example.org");
}

TEST_F(AddrBookDlgTest, FavouritesAreCappedAndFollowTheList) {
    ASSERT_EQ(dlg->FavoriteList()->count(), 1);
    dlg->FavoriteList()->setCurrentRow(0);
    EXPECT_EQ(dlg->SiteList()->currentRow(), 2);  // selecting a favourite shows its site
    EXPECT_EQ(Edit(1006)->text(), "Gamma");

    // Ctrl+Right adds the selected site. The list starts with Gamma, so nine of these eleven tries
    // fit and the last two are refused. Rows repeat on purpose: the same site may be a favourite
    // twice, otherwise the count would stop at 6.
    for (int row : {0, 1, 3, 4, 5, 0, 1, 3, 4, 5, 0}) {
        dlg->SiteList()->setCurrentRow(row);
        Key(Qt::Key_Right, Qt::ControlModifier);
    }
    EXPECT_EQ(dlg->m_favorites.size(), 10u);  // the eleventh is refused silently
    EXPECT_TRUE(prompter.messages.empty());

    // Favourite 1 is "bbs-Alpha", the first one added. Moving it up swaps it with Gamma, and the
    // selection follows it to row 0.
    dlg->FavoriteList()->setCurrentRow(1);
    dlg->MoveFavoriteUp();
    EXPECT_EQ(dlg->m_favorites[0], "bbs-Alpha");
    EXPECT_EQ(dlg->FavoriteList()->currentRow(), 0);
    dlg->SiteList()->setFocus();
    // Ctrl+Left is sent to the site list but removes the selected favourite, here "bbs-Alpha" in
    // row 0, so Gamma comes first again.
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(dlg->m_favorites.size(), 9u);
    EXPECT_EQ(dlg->m_favorites[0], "Gamma");

    dlg->SiteList()->setCurrentRow(4);
    dlg->SetStartSite();
    // A fresh profile is used for saving, so the values checked below can only have come from the
    // dialog.
    UserProfile back;
    dlg->SaveToProfile(back);
    EXPECT_EQ(back.m_startSite, "Epsilon");
    EXPECT_EQ(back.m_favoriteCount, 9);
    EXPECT_EQ(back.m_favorites[0], "Gamma");
}

TEST_F(AddrBookDlgTest, SiteListKeysWrapAndReorderTheBook) {
    dlg->SiteList()->setCurrentRow(0);
    // Plain Up on the first row wraps to the last, row 5, and plain Down there wraps back to row
    // 0.
    Key(Qt::Key_Up);
    EXPECT_EQ(dlg->SiteList()->currentRow(), 5);
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg->SiteList()->currentRow(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(dlg->SiteList()->currentRow(), 1);  // other rows move as usual

    dlg->SiteList()->setCurrentRow(1);
    // With Ctrl the arrow moves the record and not just the caret. Beta goes above "bbs-Alpha",
    // the file is rewritten at once and the caret stays with Beta.
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(OnDisk(), (Names{"Beta", "bbs-Alpha", "Gamma", "x-Delta", "Epsilon", "alphabet"}));
    EXPECT_EQ(dlg->SiteList()->currentRow(), 0);

    dlg->SiteList()->setCurrentRow(2);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(OnDisk().back(), "Gamma");
    EXPECT_EQ(dlg->SiteList()->currentRow(), 5);
    EXPECT_EQ(dlg->m_favorites, (Names{"Gamma"}));  // favourites go by name

    // No row is selected anew here: the key acts on Gamma only because the caret followed it to
    // row 5 in the move before.
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(OnDisk().front(), "Gamma");

    // The order is now Gamma, Beta, "bbs-Alpha" and so on, so row 1 is Beta. The refused delete
    // must leave the caret there, as the second Delete relies on it.
    dlg->SiteList()->setCurrentRow(1);
    prompter.answers = {false};
    Key(Qt::Key_Delete);
    EXPECT_EQ(OnDisk().size(), 6u);
    prompter.answers = {true};
    Key(Qt::Key_Delete);
    EXPECT_EQ(prompter.questions.back(), QStringLiteral("真的要删除(无法恢复)?"));
    EXPECT_EQ(OnDisk(), (Names{"Gamma", "bbs-Alpha", "x-Delta", "Epsilon", "alphabet"}));
}

TEST_F(AddrBookDlgTest, EnterInTheListConnects) {
    dlg->SiteList()->setFocus();
    dlg->SiteList()->setCurrentRow(2);
    Key(Qt::Key_Return);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_site.Name(), "Gamma");
}

TEST_F(AddrBookDlgTest, CopyAndPasteThroughTheClipboard) {
    dlg->SiteList()->setCurrentRow(4);
    Key(Qt::Key_C, Qt::ControlModifier);
    prompter.answers = {true};
    // Epsilon is deleted after the copy, so the paste below can only get it from the clipboard. It
    // comes back at the front, not at its old place, row 4.
    Key(Qt::Key_Delete);
    EXPECT_EQ(OnDisk().size(), 5u);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(OnDisk().front(), "Epsilon");
    EXPECT_EQ(dlg->SiteList()->currentRow(), 0);
    // Pasting it again meets the same name: No stops the paste.
    prompter.answers = {false};
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(prompter.messages.back(), QStringLiteral("插入站点错误！"));
    // Six is the five left after the delete plus the first paste; the refused one added nothing.
    EXPECT_EQ(OnDisk().size(), 6u);
}

TEST_F(AddrBookDlgTest, SavingASite) {
    dlg->OnNewSite();
    EXPECT_EQ(Edit(1006)->text(), QStringLiteral("填写站点信息后请注意保存"));
    // A new site starts with a reminder text in the name edit. Clearing it gives the empty name,
    // which is refused with a message and without touching the book.
    Edit(1006)->clear();
    dlg->OnSaveSite();
    EXPECT_EQ(prompter.messages.back(), QStringLiteral("请为站点取名字"));
    EXPECT_EQ(OnDisk().size(), 6u);

    Edit(1006)->setText("Fresh");
    // The address field may carry a scheme and a port. Saving splits them off, leaving the bare
    // host and port 2323 in the record.
    Edit(1002)->setText("telnet://fresh.example.org:2323");
    dlg->OnSaveSite();
    SiteRecord found;
    ASSERT_TRUE(FindSiteInBook("", path, "fresh", found));
    EXPECT_EQ(found.Host(), "fresh.example.org");
    EXPECT_EQ(found.m_port, 2323u);
    EXPECT_EQ(found.m_siteType, SiteKBS);  // the kind stays as chosen
    // A new site is put in front of the others, not appended.
    EXPECT_EQ(OnDisk().front(), "Fresh");

    // A host too long for the record is refused, not cut.
    Edit(1006)->setText("Long");
    // The host field keeps 29 characters at most, as the unterminated-field test in test_book.cpp
    // shows, so 40 cannot fit.
    Edit(1002)->setText(QString(40, 'h'));
    dlg->OnSaveSite();
    EXPECT_FALSE(FindSiteInBook("", path, "Long", found));

    // The name edit takes no more than 39 GBK bytes: 20 Chinese characters are 40.
    Edit(1006)->clear();
    for (int i = 0; i < 20; ++i) Edit(1006)->insert(QString(QChar(0x4E2D)));  // typed one by one
    // Nineteen characters take 38 bytes. The twentieth would make 40 and is dropped whole, so no
    // half character is left at the end.
    EXPECT_EQ(Edit(1006)->text().size(), 19);

    auto* ssh = qobject_cast<QCheckBox*>(dlg->Control(1169));
    // click() is used because it also emits clicked(), which setChecked() does not. The box
    // switches the port field between the defaults, 22 for SSH and 23 without it.
    ssh->click();
    EXPECT_EQ(Edit(1007)->text(), "22");
    ssh->click();
    EXPECT_EQ(Edit(1007)->text(), "23");
}

// The property sheet edits the record of the caret row, even when another one carries the same
// name; Cancel writes nothing.
TEST_F(AddrBookDlgTest, SiteSettingsWriteTheCaretRecord) {
    g_options.AllowSameSiteName = true;
    // SetUp's dialog has already loaded the six-site book, so the file is replaced and a second
    // dialog is opened on it through the same profile.
    WriteFile(path, Book({MakeSite("Twin", "first.example.org"),
                          MakeSite("Twin", "second.example.org")}));
    // The hook takes the place of the property sheet: it edits the record it is given, and its
    // result means OK (true) or Cancel (false).
    g_editSiteProperties = [](QWidget*, SiteRecord& site) {
        SetFieldText(site.m_user, "guest");
        return true;
    };
    CAddrBookDlg twin;
    twin.SetPrompter(&prompter);
    twin.LoadFromProfile(profile);
    ASSERT_TRUE(twin.OnInitDialog());
    EXPECT_TRUE(twin.Control(1009)->isEnabled());
    twin.SiteList()->setCurrentRow(1);
    twin.OnSiteSettings();
    CAddrBook check;
    check.m_bookPath = path;
    // Both records are read back by index, since a look-up by name cannot tell them apart. A write
    // to the first "Twin" found would show up in record 0.
    ASSERT_TRUE(check.ReadSiteAt(0));
    EXPECT_EQ(check.m_site.User(), "");
    ASSERT_TRUE(check.ReadSiteAt(1));
    EXPECT_EQ(check.m_site.User(), "guest");
    EXPECT_EQ(check.m_site.Host(), "second.example.org");

    Bytes before = ReadFile(path);
    g_editSiteProperties = [](QWidget*, SiteRecord&) { return false; };
    twin.SiteList()->setCurrentRow(0);
    twin.OnSiteSettings();
    EXPECT_EQ(ReadFile(path), before);
    // The hook is global, so it is cleared for the tests that run later in this process.
    g_editSiteProperties = nullptr;
    g_options.AllowSameSiteName = false;
}

TEST(QuickConnectDlg, BuildsTheSiteAndRecordsIpv6) {
    TempHome home;
    home.MakeUserFolder();
    {
        CAddrQuickDlg cancelled;
        cancelled.OnInitDialog();
        cancelled.AddressEdit()->setText("bbs.example.org");
        cancelled.reject();
    }
    EXPECT_FALSE(Exists(g_addrInfoIniPath));  // Cancel writes nothing

    CAddrQuickDlg dlg;
    dlg.OnInitDialog();
    dlg.SshCheck()->click();
    EXPECT_EQ(dlg.PortEdit()->text(), "22");
    dlg.SshCheck()->click();
    EXPECT_EQ(dlg.PortEdit()->text(), "23");
    // The port in the address wins over the 23 in the port field, and it is taken off the host.
    dlg.AddressEdit()->setText("bbs.example.org:2323");
    dlg.Ipv6Check()->setChecked(true);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_site.Host(), "bbs.example.org");
    EXPECT_EQ(dlg.m_site.m_port, 2323u);
    EXPECT_EQ(dlg.m_site.m_ssh, 0u);
    // The section name is the address with its port. The default of -1 tells a missing entry from
    // a stored 0.
    EXPECT_EQ(GetPrivateProfileInt("bbs.example.org:2323", "IsIPv6", -1, g_addrInfoIniPath), 1);

    CAddrQuickDlg again;
    again.OnInitDialog();
    again.AddressEdit()->setText("bbs.example.org:2323");
    again.SshCheck()->setChecked(true);
    again.OnOK();
    EXPECT_EQ(again.m_site.m_ssh, 1u);
    EXPECT_EQ(again.m_site.m_port, 2323u);
    // The IPv6 box was left alone this time, and the same entry went from 1 to 0: an unticked box
    // is written too, not skipped.
    EXPECT_EQ(GetPrivateProfileInt("bbs.example.org:2323", "IsIPv6", -1, g_addrInfoIniPath), 0);

    CAddrQuickDlg telnet;
    telnet.OnInitDialog();
    telnet.AddressEdit()->setText("telnet://host.example.org");
    telnet.OnOK();
    // Here the scheme does choose the kind, unlike in the address book, where the kind stays as
    // set.
    EXPECT_EQ(telnet.m_site.m_siteType, SiteTelnet);
    EXPECT_EQ(telnet.m_site.m_port, 23u);
}

// Quick connects told apart only by the port field get the port in their names (tabs and
// titles); the field is reached with its letter, as its label shows.
TEST(QuickConnectDlg, TheNameCarriesAPortOfThePortField) {
    TempHome home;
    home.MakeUserFolder();
    // The port joins the name only when it is not the default, 23 without SSH or 22 with it. An
    // IPv6 host gets brackets only when a port follows: "::1" with 2323 gives "[::1]:2323", with
    // 23 just "::1".
    struct Case {
        const char* address;
        const char* port;
        bool ssh;
        const char* name;
    } cases[] = {
        {"127.0.0.1", "2323", false, "127.0.0.1:2323"},
        {"127.0.0.1", "23", false, "127.0.0.1"},
        {"127.0.0.1", "22", true, "127.0.0.1"},
        {"127.0.0.1", "2222", true, "127.0.0.1:2222"},
        {"127.0.0.1:4000", "2323", false, "127.0.0.1:4000"},  // the address's own port
        {"::1", "2323", false, "[::1]:2323"},
        // A bracketed IPv6 host is the same site as the bare one.
        {"[::1]", "2323", false, "[::1]:2323"},
        {"[::1]", "23", false, "::1"},
        {"::1", "23", false, "::1"},
        {"[::1]:4000", "2323", false, "[::1]:4000"},
        {"telnet://[::1]", "2323", false, "telnet://[::1]:2323"},
        {"telnet://::1", "2323", false, "telnet://[::1]:2323"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAddrQuickDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        // Focus and Alt shortcuts work only in the active window, so the keys must wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClicks(dlg.AddressEdit(), QString::fromUtf8(c.address));
        // SSH is ticked before the port is typed, because the click itself sets the port field and
        // would overwrite 2222.
        if (c.ssh) dlg.SshCheck()->click();
        QTest::keyClick(&dlg, Qt::Key_P, Qt::AltModifier);  // 端口(&P)
        ASSERT_EQ(QApplication::focusWidget(), dlg.PortEdit());
        // Selecting all makes the typed digits replace the default; otherwise they would be added
        // to it.
        dlg.PortEdit()->selectAll();
        QTest::keyClicks(dlg.PortEdit(), QString::fromUtf8(c.port));
        QTest::keyClick(dlg.PortEdit(), Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_site.Name(), c.name);
    }
}

// The tests need their own main because a QApplication must exist before a widget is created.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
