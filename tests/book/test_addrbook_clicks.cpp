// The address book as a user works it: clicks and keys on the shown dialog, the real site
// sheet and file dialog, and the book file on disk read back after each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "session/core/DialogText.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "settings/PropertyPage.h"
#include "settings/SitePages.h"
#include "settings/UserProfile.h"
#include "tests/book/BookFixtures.h"

using namespace bookfx;

namespace {

// Acts on the first shown top-level T once it is up: the click that opens it runs its modal
// loop meanwhile. Gives up after a while, so that a window that never comes fails the test.
template <class T> void WhenShown(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, waited] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && t->isActiveWindow()) {
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
        }
        if ((*waited += 20) > 20000) {
            ADD_FAILURE() << "the window never came up";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

QPushButton* ButtonOf(QWidget* window, int id)
{
    for (auto* b : window->findChildren<QPushButton*>())
        if (ControlId(b) == id) return b;
    return nullptr;
}

// The file dialog's name box takes a path as typed; Enter opens it.
void PickFile(const std::string& path)
{
    WhenShown<QFileDialog>([path](QFileDialog* files) {
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
    });
}

class AddrBookClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("VEXAL_HOME", dir.path().c_str(), 1);
        InitProgramPaths();
        std::filesystem::create_directories(dir.file("user"));
        InstallSitePages();
        path = dir.file("user/Address.bok");
        SiteRecord alpha = MakeSite("Alpha", "alpha.example.org", 23, "alpha-pass");
        SetFieldText(alpha.m_user, "alphauser");
        alpha.m_autoLoginOn = 1;
        WriteFile(path, Book({alpha, MakeSite("Beta", "beta.example.org"), MakeSite("Gamma", "gamma.example.org")}));
        profile.m_bookPath = path;
        profile.m_userName = "Guest";
        dlg = std::make_unique<CAddrBookDlg>();
        dlg->LoadFromProfile(profile);
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void Click(int id) { QTest::mouseClick(ButtonOf(dlg.get(), id), Qt::LeftButton); }
    void ClickRow(int row)
    {
        QListWidget* list = dlg->SiteList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // Replaces an edit's text as a user does: click into it, select everything, type.
    void Type(int id, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(dlg->Control(id));
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    std::vector<std::string> OnDisk() const
    {
        CAddrBook b;
        b.m_bookPath = path;
        b.ReloadBook();
        return b.m_siteNames;
    }
    // The stored bytes of one record as the file holds them now.
    Bytes StoredRecord(int index) const
    {
        Bytes all = ReadFile(path);
        auto from = all.begin() + long(200 + 1332 * index);
        return Bytes(from, from + 1332);
    }

    TempDir dir;
    std::string path;
    UserProfile profile;
    std::unique_ptr<CAddrBookDlg> dlg;
};

}  // namespace

// 新建 leaves the highlighted site alone whatever follows: the site sheet's 确定 adds the new
// site, its 取消 writes nothing, and connecting takes none of the highlighted site's account.
TEST_F(AddrBookClicks, NewSiteThroughTheSiteSheetIsAddedNotWrittenOverTheHighlightedOne)
{
    ClickRow(0);
    const Bytes alphaBefore = StoredRecord(0);
    Click(1152);   // 新建
    QTest::keyClicks(dlg->Control(1006), QStringLiteral("Fresh"));   // replaces the selected hint
    Type(1002, QStringLiteral("fresh.example.org:2323"));

    const Bytes before = ReadFile(path);
    WhenShown<CSetSheet>([](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 2), Qt::LeftButton); });
    Click(1009);   // 设置(M)..., then 取消
    EXPECT_EQ(ReadFile(path), before);

    WhenShown<CSetSheet>([](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 1), Qt::LeftButton); });
    Click(1009);   // 设置(M)..., then 确定
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"Fresh", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(StoredRecord(1), alphaBefore) << "the highlighted site is untouched";
    SiteRecord fresh;
    ASSERT_TRUE(FindSiteInBook("", path, "Fresh", fresh));
    EXPECT_EQ(fresh.Host(), "fresh.example.org");
    EXPECT_EQ(fresh.m_port, 2323u);
    EXPECT_EQ(fresh.User(), "");
    EXPECT_EQ(dlg->SiteList()->currentRow(), 0) << "the new site is shown";

    // 设置 on the new site, now stored, edits that one in place.
    WhenShown<CSetSheet>([](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 1), Qt::LeftButton); });
    Click(1009);
    EXPECT_EQ(OnDisk().size(), 4u);

    // 新建 and 连接站点: a site of its own, with nothing of the highlighted Alpha.
    ClickRow(1);
    Click(1152);
    QTest::keyClicks(dlg->Control(1006), QStringLiteral("Other"));
    Type(1002, QStringLiteral("other.example.org"));
    Click(1);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_site.Name(), "Other");
    EXPECT_EQ(dlg->m_site.User(), "");
    EXPECT_EQ(dlg->m_site.Password(), "");
    EXPECT_EQ(dlg->m_site.m_autoLoginOn, 0);
    EXPECT_EQ(OnDisk().size(), 4u) << "connecting stores nothing";
}

// 保存 stores what the fields show as a site of its own: a renamed site is a copy beside the
// old one, which stays as it was.
TEST_F(AddrBookClicks, RenamedSiteSavedIsACopyBesideTheOldOne)
{
    ClickRow(1);
    const Bytes betaBefore = StoredRecord(1);
    EXPECT_FALSE(ButtonOf(dlg.get(), 1010)->isEnabled());
    Type(1006, QStringLiteral("Beta2"));
    EXPECT_TRUE(ButtonOf(dlg.get(), 1010)->isEnabled());
    Click(1010);   // 保存
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"Beta2", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(StoredRecord(2), betaBefore);
    SiteRecord copy;
    ASSERT_TRUE(FindSiteInBook("", path, "Beta2", copy));
    EXPECT_EQ(copy.Host(), "beta.example.org");
}

// The import and export buttons have nothing behind them and say so by being grey; another book,
// the shipped example among them, comes in through 地址簿(B)..., the copy and the paste.
TEST_F(AddrBookClicks, ExampleBookComesInThroughTheBookButtonAndTheClipboard)
{
    EXPECT_FALSE(ButtonOf(dlg.get(), 1025)->isEnabled());
    EXPECT_FALSE(ButtonOf(dlg.get(), 1182)->isEnabled());
    const std::string example = path + ".example";
    std::filesystem::copy_file(std::string(VEXAL_TEST_DATA) + "/../../res/Address.bok.example", example);
    CAddrBook shipped;
    shipped.m_bookPath = example;
    ASSERT_TRUE(shipped.ReloadBook());
    ASSERT_GT(shipped.m_siteCount, 0);

    PickFile(example);
    Click(1151);   // 地址簿(B)...
    ASSERT_EQ(dlg->SiteList()->count(), shipped.m_siteCount);
    ClickRow(0);
    QTest::keyClick(dlg->SiteList(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dlg->SiteList(), Qt::Key_C, Qt::ControlModifier);

    PickFile(path);
    Click(1151);
    ASSERT_EQ(dlg->SiteList()->count(), 3);
    QTest::keyClick(dlg->SiteList(), Qt::Key_V, Qt::ControlModifier);
    std::vector<std::string> expected = shipped.m_siteNames;
    for (const char* own : {"Alpha", "Beta", "Gamma"}) expected.push_back(own);
    EXPECT_EQ(OnDisk(), expected);
    CAddrBook again;
    again.m_bookPath = example;
    ASSERT_TRUE(again.ReloadBook());
    EXPECT_EQ(again.m_siteNames, shipped.m_siteNames) << "the example itself is only read";
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
