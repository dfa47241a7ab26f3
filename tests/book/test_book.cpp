// The ".bok" file layer on real files: format, look-ups, every rewrite, damaged books, the
// clipboard block and the GBK text rules.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <filesystem>

#include "platform/IniFile.h"
#include "settings/AddressBook.h"
#include "tests/book/BookFixtures.h"

using namespace bookfx;

namespace {

// Records what the book says and answers its questions from a queue (No when empty).
class ScriptedPrompter : public CBookPrompter {
public:
    void Message(const QString& text, const QString&, Icon) override { messages.push_back(text); }
    bool Ask(const QString& text, const QString&) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        // The answer is copied out first, since pop_front destroys the element.
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // Looks for a part of the text in all messages so far, so a test can check the telling piece,
    // such as a byte count, without repeating the whole sentence.
    bool Said(const QString& part) const {
        for (const QString& m : messages)
            if (m.contains(part)) return true;
        return false;
    }
    std::vector<QString> messages, questions;
    std::deque<bool> answers;
};

// Works on one CAddrBook and one path in a temporary folder. SetUp creates no file and leaves
// m_bookPath unset, so a test either calls Load or sets the path itself to begin without a book.
class BookTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("Address.bok");
        book.SetPrompter(&prompter);
        book.m_allowSameSiteName = false;
    }
    // Replaces the file and reloads the list from it, so it can be called several times in a test.
    // The ASSERT leaves only this helper on failure; the calling test goes on.
    void Load(const Bytes& bytes) {
        WriteFile(path, bytes);
        book.m_bookPath = path;
        ASSERT_TRUE(book.ReloadBook());
    }
    // A fresh object reads the file, so a wrong list in "book" cannot hide a wrong file.
    std::vector<std::string> NamesOnDisk() {
        CAddrBook fresh;
        fresh.m_bookPath = path;
        fresh.ReloadBook();
        return fresh.m_siteNames;
    }
    // Builds one site per name, with a host made from it: "One" gets "One.example.org".
    std::vector<SiteRecord> Sites(std::initializer_list<const char*> names) {
        std::vector<SiteRecord> v;
        for (const char* n : names) v.push_back(MakeSite(n, std::string(n) + ".example.org"));
        return v;
    }

    // The files of the book's folder besides the book: a rewrite leaves none behind.
    std::vector<std::string> OthersInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().string() != path) names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir dir;
    std::string path;
    ScriptedPrompter prompter;
    CAddrBook book;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(BookTest, AppendCreatesHeaderScramblesSecretsAndIsPrivate) {
    book.m_bookPath = path;
    book.SetOwnerName("Guest");
    SiteRecord a = MakeSite("Alpha", "alpha.example.org", 23, "secret1");
    // The proxy password is a second secret in the record and needs its own check, apart from the
    // login password.
    SetFieldText(a.m_proxyPassword, "proxypw");
    ASSERT_TRUE(book.AppendSite(a));
    ASSERT_TRUE(book.AppendSite(MakeSite("Beta", "beta.example.org:2323")));

    Bytes bytes = ReadFile(path);
    // The header takes 200 bytes and each record 1332, so two sites make 2864.
    ASSERT_EQ(bytes.size(), 200u + 2 * 1332u);
    EXPECT_EQ(GetLe32(bytes, 0), 0xABCD4321u);
    // The owner name starts right after the four magic bytes and must not be readable there.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(&bytes[4]), 5), "Guest");
    // The rest of the header is zero, so no stray memory contents reach the file.
    for (std::size_t i = 102; i < 200; ++i) EXPECT_EQ(bytes[i], 0) << i;
    std::string record(reinterpret_cast<const char*>(&bytes[200]), 1332);
    EXPECT_EQ(record.find("secret1"), std::string::npos);
    EXPECT_EQ(record.find("proxypw"), std::string::npos);
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(FieldText(a.m_password), "secret1");  // the caller's record stays clear

    SiteRecord found;
    // Look-ups ignore case, and reading a record back gives the passwords in clear again.
    ASSERT_TRUE(FindSiteInBook("Guest", path, "ALPHA", found));
    EXPECT_EQ(found.Password(), "secret1");
    EXPECT_EQ(FieldText(found.m_proxyPassword), "proxypw");
    ASSERT_TRUE(FindSiteInBook("Guest", path, "beta", found));
    // The port was given only as part of the address, yet it comes back as a number of its own.
    EXPECT_EQ(found.m_port, 2323u);
    EXPECT_FALSE(FindSiteInBook("Guest", path, "Gamma", found));
    EXPECT_FALSE(FindSiteInBook("Guest", dir.file("missing.bok"), "Alpha", found));
}

// Damaged books load what is sound, say what is not, and are never changed by loading.
TEST_F(BookTest, DamagedBooksLoadWhatIsSoundAndStayUntouched) {
    Bytes two = Book(Sites({"One", "Two"}));
    Bytes partial = two;
    // A hundred bytes after the second record are too few for a third, as a write that broke off
    // would leave them.
    partial.resize(two.size() + 100, 0x55);
    Bytes shortHeader = Header();
    shortHeader.resize(199);
    // The record count matters only where versionOk is true. A header of 199 bytes still has its
    // magic, so its version passes although it holds no records; three bytes cannot even hold the
    // magic.
    struct Case {
        const char* what;
        Bytes bytes;
        bool versionOk;
        int records;
        const char* says;  // part of the message, "" for none
    } cases[] = {
        {"empty", {}, false, 0, "空"},
        {"199 bytes", shortHeader, true, 0, "199"},
        {"header only", Header(), true, 0, ""},
        {"wrong magic", Book(Sites({"One"}), 0x12345678), false, 0, "不兼容"},
        {"three bytes", Bytes{0x21, 0x43, 0xCD}, false, 0, "不兼容"},
        {"partial tail", partial, true, 2, "100"},
        {"old magic", Book(Sites({"One"}), 0x26151663), true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        // Each case has its own prompter and book, so a message from one case cannot satisfy the
        // next.
        ScriptedPrompter p;
        CAddrBook b;
        b.SetPrompter(&p);
        b.m_bookPath = path;
        EXPECT_EQ(b.CheckBookVersion(path), c.versionOk);
        if (c.versionOk) {
            EXPECT_TRUE(b.ReloadBook(true));
            EXPECT_EQ(b.m_siteCount, c.records);
        }
        if (*c.says)
            EXPECT_TRUE(p.Said(QString::fromUtf8(c.says)));
        else
            EXPECT_TRUE(p.messages.empty());
        // Neither the check nor the reload may repair the file: it must be the same byte for byte.
        EXPECT_EQ(ReadFile(path), c.bytes);
    }
}

TEST_F(BookTest, UnterminatedFieldsAndAbsurdCountsAreMadeSafe) {
    SiteRecord s = MakeSite("Name", "host.example.org");
    // The damage is patched into the stored form of the record, because the record's own setters
    // could not be relied on to produce it.
    Bytes image = StoredImage(s);
    for (std::size_t i = 0; i < 40; ++i) image[i] = 'N';   // name without terminator
    for (std::size_t i = 40; i < 70; ++i) image[i] = 'h';  // host without terminator
    PutLe32(image, 132 + 440, 1000);                       // auto-login count
    PutLe32(image, 576 + 440, 0x7fffffff);                 // proxy-table count
    PutLe32(image, 1120, 7);                               // proxy kind
    Bytes bytes = Header();
    bytes.insert(bytes.end(), image.begin(), image.end());
    Load(bytes);
    ASSERT_EQ(book.m_siteCount, 1);
    // Forty bytes without a terminator give 39 characters: the last byte of the field has to end
    // the string. In the same way the host's 30 bytes give 29.
    EXPECT_EQ(book.m_siteNames[0], std::string(39, 'N'));
    ASSERT_TRUE(book.ReadSiteAt(0));
    EXPECT_EQ(book.m_site.Host().size(), 29u);
    // The counts serve as bounds when the entries are walked, so 1000 or 0x7fffffff must be
    // brought down to 9 or less before use.
    EXPECT_LE(book.m_site.m_autoLogin.m_count, 9);
    // An unknown proxy kind, here 7, falls back to 0.
    EXPECT_EQ(book.m_site.m_proxyType, 0);
    EXPECT_LE(book.m_site.m_proxyLogin.EntryCount(), 9);
}

TEST_F(BookTest, OldMagicIsKeptByUpdateAndUpgradedByRewrite) {
    Load(Book(Sites({"One", "Two"}), 0x26151663));
    SiteRecord changed = MakeSite("Two", "other.example.org");
    // An update writes one record in place and leaves the header as it was, so the old magic
    // stays.
    ASSERT_EQ(book.UpdateSite(changed, 1), 1);
    Bytes bytes = ReadFile(path);
    EXPECT_EQ(GetLe32(bytes, 0), 0x26151663u);
    SiteRecord found;
    ASSERT_TRUE(FindSiteInBook("", path, "two", found));
    EXPECT_EQ(found.Host(), "other.example.org");

    // A move rewrites the whole book, header included, and so brings in the current magic.
    ASSERT_TRUE(book.MoveSiteUp(1));
    EXPECT_EQ(GetLe32(ReadFile(path), 0), 0xABCD4321u);
    EXPECT_EQ(NamesOnDisk(), (Names{"Two", "One"}));
}

TEST_F(BookTest, UpdateWritesTheRecordByIndexNotTheFirstOfItsName) {
    book.m_allowSameSiteName = true;
    Load(Book({MakeSite("Same", "first.example.org"), MakeSite("Same", "second.example.org")}));
    // Both records carry the same name, so only the index 1 says which one is meant.
    ASSERT_EQ(book.UpdateSite(MakeSite("Same", "edited.example.org"), 1), 1);
    CAddrBook check;
    check.m_bookPath = path;
    ASSERT_TRUE(check.ReadSiteAt(0));
    EXPECT_EQ(check.m_site.Host(), "first.example.org");
    ASSERT_TRUE(check.ReadSiteAt(1));
    EXPECT_EQ(check.m_site.Host(), "edited.example.org");

    // Without an index the record FindSite found is the one written.
    EXPECT_EQ(book.UpdateSite(MakeSite("Same", "x.example.org"), 5), 0);
    // FindSite takes the first match in any case and remembers it in m_foundIndex. The update
    // without an index below depends on that, so the order of these calls matters.
    ASSERT_NE(book.FindSite("", path, "same"), nullptr);
    EXPECT_EQ(book.m_foundIndex, 0);
    ASSERT_EQ(book.UpdateSite(MakeSite("Same", "found.example.org")), 1);
    ASSERT_TRUE(check.ReadSiteAt(0));
    EXPECT_EQ(check.m_site.Host(), "found.example.org");

    // Found by fuzzing: a name taken from the book's own list survives the reload it causes
    // (long enough to live on the heap, where the reload frees it).
    Load(Book({MakeSite("Other", "o.example.org"),
               MakeSite("A site name of many letters", "l.example.org")}));
    ASSERT_EQ(book.m_siteNames.size(), 2u);
    // The argument refers to an element of the list that FindSite reloads, so the name must be
    // kept before the list is replaced.
    ASSERT_NE(book.FindSite("", path, book.m_siteNames.back()), nullptr);
    EXPECT_EQ(book.m_foundIndex, 1);
}

TEST_F(BookTest, InsertAsksBeforeOverwritingASameNamedSite) {
    Load(Book(Sites({"One", "Two", "Three"})));
    // The result is the index at which the site now stands.
    EXPECT_EQ(book.InsertSite(1, MakeSite("New", "new.example.org")), 1);
    EXPECT_EQ(NamesOnDisk(), (Names{"One", "New", "Two", "Three"}));

    Bytes before = ReadFile(path);
    prompter.answers = {false};
    // "TWO" and "Two" count as the same name. After No the result is -1 and the file is unchanged.
    EXPECT_EQ(book.InsertSite(0, MakeSite("TWO", "dup.example.org")), -1);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0], QStringLiteral("站点\"TWO\"已经存在！覆盖否?"));
    EXPECT_EQ(ReadFile(path), before);

    prompter.answers = {true};
    // After Yes the site takes the place of the old one, index 2, and the requested position 0 is
    // ignored. The stored spelling becomes "TWO".
    EXPECT_EQ(book.InsertSite(0, MakeSite("TWO", "dup.example.org")), 2);
    EXPECT_EQ(NamesOnDisk(), (Names{"One", "New", "TWO", "Three"}));

    book.m_allowSameSiteName = true;
    // With same names allowed no question is asked. The queue is empty, so a question would be
    // answered No and give -1 instead of 0.
    EXPECT_EQ(book.InsertSite(0, MakeSite("one", "again.example.org")), 0);
    EXPECT_EQ(NamesOnDisk(), (Names{"one", "One", "New", "TWO", "Three"}));
    // Position -1 means the end: the book held five sites, so the new one gets index 5.
    EXPECT_EQ(book.InsertSite(-1, MakeSite("Last", "last.example.org")), 5);
}

TEST_F(BookTest, MovesFollowTheirTableAndNoOpsWriteNothing) {
    // One table covers the four moves and their edges. An empty list of names marks a move that
    // goes nowhere, which must return false.
    struct Case {
        const char* what;
        bool (CAddrBook::*op)(int);
        int c;
        Names expected;  // empty: nothing changes
    } cases[] = {
        {"up", &CAddrBook::MoveSiteUp, 2, {"A", "C", "B", "D"}},
        {"down", &CAddrBook::MoveSiteDown, 1, {"A", "C", "B", "D"}},
        {"top", &CAddrBook::MoveSiteToTop, 2, {"C", "A", "B", "D"}},
        {"end", &CAddrBook::MoveSiteToEnd, 1, {"A", "C", "D", "B"}},
        {"first up", &CAddrBook::MoveSiteUp, 0, {}},
        {"first to top", &CAddrBook::MoveSiteToTop, 0, {}},
        {"last down", &CAddrBook::MoveSiteDown, 3, {}},
        {"last to end", &CAddrBook::MoveSiteToEnd, 3, {}},
        {"no caret", &CAddrBook::MoveSiteDown, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Book(Sites({"A", "B", "C", "D"})));
        // A rewrite puts a new file in the book's place, which changes the inode. An equal inode
        // thus shows that nothing was written, which equal contents could not prove.
        ino_t inode = Inode(path);
        EXPECT_EQ((book.*c.op)(c.c), !c.expected.empty());
        if (c.expected.empty()) {
            EXPECT_EQ(Inode(path), inode);
        } else {
            EXPECT_EQ(NamesOnDisk(), c.expected);
            // The list in memory must follow the file, since later calls use its indexes.
            EXPECT_EQ(book.m_siteNames, c.expected);
        }
        EXPECT_TRUE(OthersInFolder().empty());
    }
}

TEST_F(BookTest, DeleteAndSort) {
    Load(Book(Sites({"b-Zeta", "a-Alpha", "c-mid", "d-Beta"})));
    // With false the sort goes by the displayed name, without prefix and case: Alpha, Beta, mid,
    // Zeta. With true it goes by the full name, so "b-Zeta" comes second.
    ASSERT_TRUE(book.SortBook(false));
    EXPECT_EQ(NamesOnDisk(), (Names{"a-Alpha", "d-Beta", "c-mid", "b-Zeta"}));
    ASSERT_TRUE(book.SortBook(true));
    EXPECT_EQ(NamesOnDisk(), (Names{"a-Alpha", "b-Zeta", "c-mid", "d-Beta"}));

    // The indexes all refer to the list before the call: 1 and 3 are "b-Zeta" and "d-Beta".
    // Renumbering after the first removal would put 3 out of range.
    ASSERT_TRUE(book.DeleteSites({1, 3}));
    EXPECT_EQ(NamesOnDisk(), (Names{"a-Alpha", "c-mid"}));
    ASSERT_TRUE(book.DeleteSites({0, 1}));
    // An emptied book keeps its 200-byte header and stays a valid book.
    EXPECT_EQ(ReadFile(path).size(), 200u);
    EXPECT_FALSE(book.DeleteSites({}));
}

// A record that cannot be read aborts the rewrite: the book is never shortened by it.
TEST_F(BookTest, ReadErrorDuringRewriteLeavesTheBookUnchanged) {
    Load(Book(Sites({"A", "B", "C"})));
    Bytes shorter = Book(Sites({"A", "B"}));  // the file lost a record behind the list's back
    WriteFile(path, shorter);
    // The list still counts three records while the file has two, so reading the third fails in
    // the middle of the rewrite. The book may be replaced only after every record was copied.
    EXPECT_FALSE(book.MoveSiteToTop(1));
    EXPECT_EQ(ReadFile(path), shorter);
    EXPECT_TRUE(OthersInFolder().empty());
    EXPECT_TRUE(prompter.Said(QStringLiteral("未作改动")));
}

TEST_F(BookTest, TemporaryFileThatCannotBeCreatedLeavesTheBookUnchanged) {
    // A name so long that no temporary name beside it can be made (as a full or read-only
    // folder would, also for root).
    path = dir.file(std::string(NAME_MAX - 4, 'b') + ".bok");
    Load(Book(Sites({"A", "B"})));
    Bytes before = ReadFile(path);
    EXPECT_FALSE(book.MoveSiteDown(0));
    EXPECT_TRUE(prompter.Said(QStringLiteral("不能移动站点")));
    EXPECT_EQ(ReadFile(path), before);
}

// Two copies saving the book at once: the temporary of the other one, at whatever name it
// took, is neither removed nor written, and this copy's write is whole.
TEST_F(BookTest, AnotherCopysTemporaryIsLeftAlone) {
    Load(Book(Sites({"A", "B", "C"})));
    const std::string others = path + ".!!!";  // the one name every copy used to take
    WriteFile(others, Bytes(1000, 0x5A));
    ASSERT_TRUE(book.MoveSiteDown(0));
    EXPECT_EQ(NamesOnDisk(), (Names{"B", "A", "C"}));
    EXPECT_EQ(ReadFile(others), Bytes(1000, 0x5A));
    // Only the other copy's file is left, so this copy's own temporary had another name and is
    // gone.
    EXPECT_EQ(OthersInFolder(), std::vector<std::string>{"Address.bok.!!!"});

    // The book has to go first, because CreateFromExample leaves an existing one as it is.
    std::filesystem::remove(path);
    WriteFile(path + ".example", Book(Sites({"Example"})));
    ASSERT_TRUE(CreateFromExample(path));
    EXPECT_EQ(NamesOnDisk(), Names{"Example"});
    EXPECT_EQ(ReadFile(others), Bytes(1000, 0x5A));
}

TEST_F(BookTest, AppendAfterAPartialTailKeepsRecordsAligned) {
    Bytes bytes = Book(Sites({"A"}));
    // The 500 stray bytes are not a whole record. If B were written after them, it would start 500
    // bytes off and be read as garbage.
    bytes.resize(bytes.size() + 500, 0x77);
    Load(bytes);
    ASSERT_TRUE(book.AppendSite(MakeSite("B", "b.example.org")));
    // The size has no room for the stray bytes: the append put B where the tail began.
    EXPECT_EQ(ReadFile(path).size(), 200u + 2 * 1332u);
    EXPECT_EQ(NamesOnDisk(), (Names{"A", "B"}));
}

TEST_F(BookTest, ForeignFilesAreNeverWritten) {
    // The file is longer than a header and a record, so only its wrong magic tells that it is no
    // book.
    Bytes foreign(3000, 'x');
    WriteFile(path, foreign);
    book.m_bookPath = path;
    EXPECT_FALSE(book.AppendSite(MakeSite("A", "a.example.org")));
    EXPECT_EQ(book.InsertSite(0, MakeSite("A", "a.example.org")), -1);
    EXPECT_EQ(ReadFile(path), foreign);
}

TEST_F(BookTest, AppendAsksToCreateAMissingFolder) {
    book.m_bookPath = dir.file("newuser/Address.bok");
    // After No neither folder nor book is made. After Yes the same call creates both, and the book
    // starts with a full header.
    prompter.answers = {false};
    EXPECT_FALSE(book.AppendSite(MakeSite("A", "a.example.org")));
    EXPECT_FALSE(Exists(book.m_bookPath));
    prompter.answers = {true};
    EXPECT_TRUE(book.AppendSite(MakeSite("A", "a.example.org")));
    EXPECT_EQ(ReadFile(book.m_bookPath).size(), 200u + 1332u);
}

TEST_F(BookTest, ClipboardBlockCarriesScrambledRecordsBetweenBooks) {
    Load(Book({MakeSite("A", "a.example.org", 23, "pwA"), MakeSite("B", "b.example.org"),
               MakeSite("C", "c.example.org", 23, "pwC")}));
    QByteArray block = book.CopySitesBlock({0, 2});
    // The block starts with eight bytes, the magic and the number of records, followed by whole
    // records of 1332 bytes.
    ASSERT_EQ(block.size(), 8 + 2 * 1332);
    Bytes raw(block.begin(), block.end());
    EXPECT_EQ(GetLe32(raw, 0), 0xABCD4321u);
    EXPECT_EQ(GetLe32(raw, 4), 2u);
    // The clipboard can be read by other programs, so the passwords stay scrambled in the block.
    EXPECT_EQ(block.indexOf("pwA"), -1);
    EXPECT_EQ(block.indexOf("pwC"), -1);

    std::string other = dir.file("Other.bok");
    WriteFile(other, Book(Sites({"Z"})));
    CAddrBook target;
    target.m_bookPath = other;
    target.ReloadBook();
    EXPECT_EQ(target.PasteSitesBlock(block), 2);
    // The pasted sites go in front of Z and keep the order in which they were copied.
    EXPECT_EQ(target.m_siteNames, (Names{"A", "C", "Z"}));
    SiteRecord found;
    ASSERT_TRUE(FindSiteInBook("", other, "c", found));
    // The password is clear again after the trip through the block and the second file.
    EXPECT_EQ(found.Password(), "pwC");

    // A block that names more records than it holds is refused whole.
    QByteArray absurd = block;
    // The four bytes after the magic become a count of 0xffffffff. Multiplied by 1332 it overflows
    // 32 bits, so a size check done in that width could be fooled.
    absurd[4] = char(0xff);
    absurd[5] = char(0xff);
    absurd[6] = char(0xff);
    absurd[7] = char(0xff);
    EXPECT_EQ(target.PasteSitesBlock(absurd), -1);
    // This block has the right length for zero records but a wrong magic, so it is refused with -1
    // and not taken as an empty paste.
    EXPECT_EQ(target.PasteSitesBlock(QByteArray("\x01\x02\x03\x04\x00\x00\x00\x00", 8)), -1);
    EXPECT_EQ(target.m_siteCount, 3);
}

TEST_F(BookTest, PasteStopsAtARefusedOverwriteKeepingEarlierRecords) {
    Load(Book(Sites({"A", "B", "C"})));
    QByteArray block = book.CopySitesBlock({0, 1, 2});
    std::string other = dir.file("Other.bok");
    WriteFile(other, Book(Sites({"B"})));
    CAddrBook target;
    target.SetPrompter(&prompter);
    target.m_allowSameSiteName = false;
    target.m_bookPath = other;
    target.ReloadBook();
    prompter.answers = {false};
    // A goes in, B meets the existing B and is declined, and C is never tried. The result counts
    // the sites pasted before the stop, here 1.
    EXPECT_EQ(target.PasteSitesBlock(block), 1);
    EXPECT_TRUE(prompter.Said(QStringLiteral("插入站点错误！")));
    EXPECT_EQ(target.m_siteNames, (Names{"A", "B"}));
}

TEST(BookText, GbkAwareFoldingCutsAndDisplayNames) {
    // "\x81\x41" and "\x81\x61" are two different characters: trail bytes never fold.
    EXPECT_FALSE(SameSiteName("\x81\x41", "\x81\x61"));
    // ASCII letters fold, while the double-byte characters after them must match byte for byte.
    EXPECT_TRUE(SameSiteName("SMTH\xcb\xae\xc4\xbe", "smth\xcb\xae\xc4\xbe"));
    EXPECT_FALSE(SameSiteName("abc", "abcd"));
    // Three bytes would end in the middle of the second character, so only the first one is kept.
    // A text that fits exactly, as in the next line, is not cut.
    EXPECT_EQ(CutGbk("\xd6\xd0\xce\xc4", 3), "\xd6\xd0");  // never half a character
    EXPECT_EQ(CutGbk("ab\xd6\xd0", 4), "ab\xd6\xd0");
    EXPECT_EQ(CutGbk("ab\xd6\xd0", 3), "ab");
    // The prefix up to the dash is dropped unless full names are wanted; a name without one stays
    // whole.
    EXPECT_EQ(DisplayedSiteName("bbs-Newsmth", false), "Newsmth");
    EXPECT_EQ(DisplayedSiteName("bbs-Newsmth", true), "bbs-Newsmth");
    EXPECT_EQ(DisplayedSiteName("plain", false), "plain");
}

TEST(BookExamples, CreatedFromExampleOnlyWhenMissing) {
    TempDir dir;
    std::string target = dir.file("user/Address.bok");
    EXPECT_FALSE(CreateFromExample(target));  // no example: nothing happens
    ::mkdir(dir.file("user").c_str(), 0700);
    WriteFile(target + ".example", Book({MakeSite("Example", "bbs.example.org")}));
    ASSERT_TRUE(CreateFromExample(target));
    EXPECT_EQ(ReadFile(target), ReadFile(target + ".example"));
    // The copy is private to the user whatever mode the example has, since the book will hold
    // passwords.
    EXPECT_EQ(Mode(target), 0600u);
    WriteFile(target, Header());
    // An existing book counts as success, so true means that a book is there and not that one was
    // copied.
    EXPECT_TRUE(CreateFromExample(target));
    EXPECT_EQ(ReadFile(target).size(), 200u);  // an existing book is never replaced
}

// The shipped examples are what a new user's book and per-site file start from.
TEST(BookExamples, ShippedExampleHoldsOneSiteOfEachKind) {
    const std::string res = std::string(VEXAL_TEST_DATA) + "/../../res/";
    CAddrBook book;
    book.m_bookPath = res + "Address.bok.example";
    ASSERT_TRUE(book.CheckBookVersion(book.m_bookPath));
    ASSERT_TRUE(book.ReloadBook());
    // A load can succeed and still report damage, so the shipped book is also checked for having
    // none.
    EXPECT_TRUE(book.m_lastLoad.Problem().isEmpty());
    ASSERT_EQ(book.m_siteCount, 6);
    std::vector<bool> kinds(6, false);
    for (int i = 0; i < book.m_siteCount; ++i) {
        ASSERT_TRUE(book.ReadSiteAt(i));
        // The kind is used as an index into six flags in the next line, so this check must be
        // fatal and come first.
        ASSERT_LE(book.m_site.m_siteType, 5);
        kinds[book.m_site.m_siteType] = true;
        EXPECT_FALSE(book.m_site.Host().empty());
        // The per-site file has a section named after each site. The default of 0 makes a missing
        // section fail the check for 80.
        EXPECT_EQ(GetPrivateProfileInt(book.m_siteNames[std::size_t(i)], "TermWidth", 0,
                                       res + "addrinfo.ini.example"),
                  80);
    }
    // Six records that set all six flags must each have a different kind, so no kind is missing or
    // doubled.
    EXPECT_EQ(kinds, std::vector<bool>(6, true));
}
