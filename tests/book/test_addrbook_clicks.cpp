// The address book as a user works it: clicks and keys on the shown dialog, the real site
// sheet and file dialog, and the book file on disk read back after each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "session/core/DialogText.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "settings/PropertyPage.h"
#include "settings/SitePages.h"
#include "settings/UserProfile.h"
#include "tests/book/BookFixtures.h"
#include "tests/lib/TempHome.h"

using namespace bookfx;

namespace {

void ExpectSaid(const QString& said, const std::string& fragment) {
    EXPECT_NE(said.indexOf(QString::fromStdString(fragment)), -1)
        << "\"" << said.toStdString() << "\" lacks \"" << fragment << "\"";
}

// Acts on the first shown top-level T once it is up: the click that opens it runs its modal
// loop meanwhile. Gives up after a while, so that a window that never comes fails the test.
template <class T>
void WhenShown(std::function<void(T*)> act) {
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

QPushButton* ButtonOf(QWidget* window, int id) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (ControlId(b) == id) return b;
    return nullptr;
}

// The file dialog's name box takes a path as typed; Enter opens it.
void PickFile(const std::string& path) {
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
    void SetUp() override {
        dir.MakeUserFolder();
        InstallSitePages();
        path = dir.File("user/Address.bok");
        SiteRecord alpha = MakeSite("Alpha", "alpha.example.org", 23, "alpha-pass");
        SetFieldText(alpha.m_user, "alphauser");
        alpha.m_autoLoginOn = 1;
        WriteFile(path, Book({alpha, MakeSite("Beta", "beta.example.org"),
                              MakeSite("Gamma", "gamma.example.org")}));
        profile.m_bookPath = path;
        profile.m_userName = "Guest";
        dlg = std::make_unique<CAddrBookDlg>();
        dlg->LoadFromProfile(profile);
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void Click(int id) { QTest::mouseClick(ButtonOf(dlg.get(), id), Qt::LeftButton); }
    void ClickRow(int row) {
        QListWidget* list = dlg->SiteList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Replaces an edit's text as a user does: click into it, select everything, type.
    void Type(int id, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(dlg->Control(id));
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    std::vector<std::string> OnDisk() const {
        CAddrBook b;
        b.m_bookPath = path;
        b.ReloadBook();
        return b.m_siteNames;
    }
    // Answers the next message box with OK; the text it showed, once it was shown.
    static std::shared_ptr<QString> AnswerMessage() {
        auto text = std::make_shared<QString>();
        WhenShown<QMessageBox>([text](QMessageBox* box) {
            *text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        return text;
    }
    // 导入(I) with file picked; the message the import ended with.
    QString Import(const std::string& file) {
        PickFile(file);
        auto said = AnswerMessage();
        Click(1025);
        return *said;
    }
    // The stored bytes of one record as the file holds them now.
    Bytes StoredRecord(int index) const {
        Bytes all = ReadFile(path);
        auto from = all.begin() + long(200 + 1332 * index);
        return Bytes(from, from + 1332);
    }

    TempHome dir;
    std::string path;
    UserProfile profile;
    std::unique_ptr<CAddrBookDlg> dlg;
};

}  // namespace

// 新建 leaves the highlighted site alone whatever follows: the site sheet's 确定 adds the new
// site, its 取消 writes nothing, and connecting takes none of the highlighted site's account.
TEST_F(AddrBookClicks, NewSiteThroughTheSiteSheetIsAddedNotWrittenOverTheHighlightedOne) {
    ClickRow(0);
    const Bytes alphaBefore = StoredRecord(0);
    Click(1152);                                                    // 新建
    QTest::keyClicks(dlg->Control(1006), QStringLiteral("Fresh"));  // replaces the selected hint
    Type(1002, QStringLiteral("fresh.example.org:2323"));

    const Bytes before = ReadFile(path);
    WhenShown<CSetSheet>(
        [](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 2), Qt::LeftButton); });
    Click(1009);  // 设置(M)..., then 取消
    EXPECT_EQ(ReadFile(path), before);

    WhenShown<CSetSheet>(
        [](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 1), Qt::LeftButton); });
    Click(1009);  // 设置(M)..., then 确定
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"Fresh", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(StoredRecord(1), alphaBefore) << "the highlighted site is untouched";
    SiteRecord fresh;
    ASSERT_TRUE(FindSiteInBook("", path, "Fresh", fresh));
    EXPECT_EQ(fresh.Host(), "fresh.example.org");
    EXPECT_EQ(fresh.m_port, 2323u);
    EXPECT_EQ(fresh.User(), "");
    EXPECT_EQ(dlg->SiteList()->currentRow(), 0) << "the new site is shown";

    // 设置 on the new site, now stored, edits that one in place.
    WhenShown<CSetSheet>(
        [](CSetSheet* sheet) { QTest::mouseClick(ButtonOf(sheet, 1), Qt::LeftButton); });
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
TEST_F(AddrBookClicks, RenamedSiteSavedIsACopyBesideTheOldOne) {
    ClickRow(1);
    const Bytes betaBefore = StoredRecord(1);
    EXPECT_FALSE(ButtonOf(dlg.get(), 1010)->isEnabled());
    Type(1006, QStringLiteral("Beta2"));
    EXPECT_TRUE(ButtonOf(dlg.get(), 1010)->isEnabled());
    Click(1010);  // 保存
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"Beta2", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(StoredRecord(2), betaBefore);
    SiteRecord copy;
    ASSERT_TRUE(FindSiteInBook("", path, "Beta2", copy));
    EXPECT_EQ(copy.Host(), "beta.example.org");
}

// 导入 brings the sites of another book (the shipped example) to the end of the user's, leaving
// out names it holds already; 导出 writes the sites the list shows as a book that imports again
// record for record, passwords still scrambled. A damaged or foreign file is refused whole, with
// a reason, and the book is left byte for byte.
TEST_F(AddrBookClicks, ImportAndExportCarrySitesBetweenBookFiles) {
    const std::string example = path + ".example";  // where the program puts the shipped one
    std::filesystem::copy_file(std::string(VEXAL_TEST_DATA) + "/../../res/Address.bok.example",
                               example);
    CAddrBook shipped;
    shipped.m_bookPath = example;
    ASSERT_TRUE(shipped.ReloadBook());
    ASSERT_GT(shipped.m_siteCount, 0);
    const Bytes exampleBytes = ReadFile(example);

    std::vector<std::string> expected = {"Alpha", "Beta", "Gamma"};
    expected.insert(expected.end(), shipped.m_siteNames.begin(), shipped.m_siteNames.end());
    ExpectSaid(Import(example), "导入了 " + std::to_string(shipped.m_siteCount) + " 个站点");
    EXPECT_EQ(OnDisk(), expected);
    EXPECT_EQ(dlg->SiteList()->currentRow(), 3) << "the first imported site is shown";
    EXPECT_EQ(ReadFile(example), exampleBytes) << "the imported file is only read";

    const Bytes afterImport = ReadFile(path);
    ExpectSaid(Import(example), "同名");  // every name is taken now
    EXPECT_EQ(ReadFile(path), afterImport);

    const std::string exported = dir.File("exported.bok");
    PickFile(exported);
    auto said = AnswerMessage();
    Click(1182);  // 导出(E)
    EXPECT_NE(said->indexOf(QStringLiteral("%1 个站点已导出").arg(expected.size())), -1)
        << said->toStdString();
    const Bytes exportedBytes = ReadFile(exported);
    ASSERT_EQ(exportedBytes.size(), afterImport.size());
    EXPECT_TRUE(
        std::equal(exportedBytes.begin() + 200, exportedBytes.end(), afterImport.begin() + 200))
        << "the records as the book stores them";

    // Into another, empty book: the export imports whole.
    const std::string other = dir.File("user/Other.bok");
    WriteFile(other, Header());
    PickFile(other);
    Click(1151);  // 地址簿(B)...
    ASSERT_EQ(dlg->SiteList()->count(), 0);
    ExpectSaid(Import(exported), "导入了 " + std::to_string(expected.size()) + " 个站点");
    const Bytes otherBytes = ReadFile(other);
    ASSERT_EQ(otherBytes.size(), exportedBytes.size());
    EXPECT_TRUE(
        std::equal(otherBytes.begin() + 200, otherBytes.end(), exportedBytes.begin() + 200));
    SiteRecord alpha;
    ASSERT_TRUE(FindSiteInBook("", other, "Alpha", alpha));
    EXPECT_EQ(alpha.Password(), "alpha-pass");
    EXPECT_EQ(alpha.User(), "alphauser");

    struct Bad {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    Bytes truncated(exportedBytes.begin(), exportedBytes.end() - 100);
    Bytes foreign = {'[', 'S', 'e', 't', 'u', 'p', ']', '\r', '\n'};
    // A sound header with one damaged record behind the sound ones: the whole file is refused.
    auto withRecord = [&](const std::function<void(Bytes&)>& damage) {
        Bytes record = StoredImage(MakeSite("Delta", "delta.example.org"));
        damage(record);
        Bytes file = exportedBytes;
        file.insert(file.end(), record.begin(), record.end());
        return file;
    };
    Bytes noise(1332);
    std::uint32_t seed = 12345;
    for (auto& b : noise) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    noise[0] = 'N';  // a name, so that the record itself is what is refused
    const std::size_t display = SiteRecord::kOffDisplay;
    const Bad bad[] = {
        {"truncated.bok", truncated, "不完整"},
        {"foreign.bok", foreign, "地址本版本不兼容"},
        {"short.bok", Bytes(exportedBytes.begin(), exportedBytes.begin() + 150), "文件头不完整"},
        {"empty.bok", Header(), "没有站点"},
        {"noise.bok", withRecord([&](Bytes& r) { r = noise; }), "已损坏（"},
        {"port0.bok", withRecord([](Bytes& r) { PutLe32(r, SiteRecord::kOffPort, 0); }), "端口 0"},
        {"port.bok", withRecord([](Bytes& r) { PutLe32(r, SiteRecord::kOffPort, 2366799077u); }),
         "端口 2366799077"},
        {"ssh.bok", withRecord([](Bytes& r) { PutLe32(r, SiteRecord::kOffSsh, 2); }), "开关"},
        {"autologin.bok", withRecord([](Bytes& r) { r[SiteRecord::kOffAutoLoginOn] = 7; }), "开关"},
        {"kind.bok", withRecord([](Bytes& r) { r[SiteRecord::kOffSiteType] = 9; }), "超出范围"},
        {"display.bok",
         withRecord([&](Bytes& r) { r[display + SiteDisplaySettings::kOffDisplayConversion] = 5; }),
         "超出范围"},
        {"name.bok",
         withRecord([](Bytes& r) { std::fill_n(r.begin(), SiteRecord::kNameSize, 'n'); }),
         "没有结尾"},
        {"host.bok", withRecord([](Bytes& r) { r[SiteRecord::kOffHost + 5] = '\n'; }), "控制字符"},
        {"table.bok", withRecord([](Bytes& r) {
             PutLe32(r, SiteRecord::kOffAutoLogin + LoginPromptTable::kOffCount, 10);
         }),
         "自动登录表"}};
    for (const Bad& b : bad) {
        WriteFile(dir.File(b.name), b.bytes);
        SCOPED_TRACE(b.name);
        const QString said = Import(dir.File(b.name));
        ExpectSaid(said, b.reason);
        EXPECT_EQ(said.indexOf(QStringLiteral("导入了")), -1) << said.toStdString();
        EXPECT_EQ(ReadFile(other), otherBytes) << b.name;
        EXPECT_EQ(dlg->SiteList()->count(), int(expected.size())) << b.name;
    }
}

// A book file that is a FIFO is refused with its reason at once; one grown to 4 GB is read up
// to its first 10000 sites, says so, and refuses every change that would write it, so that
// nothing behind those sites is lost.
TEST_F(AddrBookClicks, AFifoOrAHugeBookIsReadBoundedAndNeverWritten) {
    const std::string fifo = dir.File("user/Fifo.bok");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PickFile(fifo);
    auto said = AnswerMessage();
    Click(1151);  // 地址簿(B)...
    ExpectSaid(*said, "不是普通文件");

    const std::string big = dir.File("user/Big.bok");
    const Bytes sound =
        Book({MakeSite("One", "one.example.org"), MakeSite("Two", "two.example.org")});
    WriteFile(big, sound);
    const off_t size = off_t(4) << 30;
    ASSERT_EQ(::truncate(big.c_str(), size), 0);
    PickFile(big);
    said = AnswerMessage();
    Click(1151);
    ExpectSaid(*said, "3224449");
    ExpectSaid(*said, "10000");
    ASSERT_EQ(dlg->SiteList()->count(), 10000);
    EXPECT_EQ(dlg->SiteList()->item(1)->text(), QStringLiteral("Two"));

    ClickRow(0);
    said = AnswerMessage();
    Click(1171);  // ↓
    ExpectSaid(*said, "不会被改动");
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    Bytes head(sound.size());
    std::ifstream in(big, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    EXPECT_EQ(head, sound);
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("user")))
        EXPECT_EQ(entry.path().filename().string().find("Big.bok.tmp"), std::string::npos);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
