#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/lib/TempHome.h"
#include "platform/IniFile.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    TempHome home;
    std::string path = home.Dir() + "/test.ini";
};

}  // namespace

TEST(ProfileInt, LeadingNumberRules) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"42", 42},       {"  42abc", 42}, {"-5", -5},    {"+7", 7},
                          {"0x1F", 31},     {"0XfF", 255},   {"abc", 0},    {"", 0},
                          {"0x", 0},        {"- 3", 0},      {"12 34", 12}, {"0xFFFFFFFF", -1},
                          {"4294967297", 1}};
    for (const Case& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
}

TEST_F(IniTest, ReadingSemantics) {
    TempHome::WriteFile(path, "; comment line\r\n"
                              "[Setup]\r\n"
                              "  TermWidth =  100  \r\n"
                              "termwidth=1\r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Single='x'\r\n"
                              "Unpaired=\"abc\r\n"
                              "Empty=\r\n"
                              "Gbk=\xC4\xE3\xBA\xC3\r\n"
                              "Neg=-12\r\n"
                              "Hex=0x10\r\n"
                              "Text=12abc\r\n"
                              "NoValueLine\r\n"
                              "[setup]\r\n"
                              "Later=1\r\n"
                              "[ Other ]\n"
                              "Key=lf-only\n"
                              "Last=no-eol");
    IniFile f(path);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.GetInt("SETUP", "termWidth", 80), 100);       // names ignore case; first wins
    EXPECT_EQ(f.GetString("Setup", "Quoted"), "  spaced  ");  // one pair of quotes removed
    EXPECT_EQ(f.GetString("Setup", "Single"), "x");
    EXPECT_EQ(f.GetString("Setup", "Unpaired"), "\"abc");
    EXPECT_EQ(f.GetString("Setup", "Empty", "def"), "");
    EXPECT_EQ(f.GetInt("Setup", "Empty", 9), 9);                 // empty value: default
    EXPECT_EQ(f.GetString("Setup", "Gbk"), "\xC4\xE3\xBA\xC3");  // raw bytes
    EXPECT_EQ(f.GetInt("Setup", "Neg", 0), -12);
    EXPECT_EQ(f.GetInt("Setup", "Hex", 0), 16);
    EXPECT_EQ(f.GetInt("Setup", "Text", 5), 12);
    EXPECT_EQ(f.GetInt("Setup", "Missing", 5), 5);
    EXPECT_EQ(f.GetInt("Setup", "Later", 5), 5);  // only the first section counts
    EXPECT_EQ(f.GetString("other", "key"), "lf-only");
    EXPECT_EQ(f.GetString("Other", "Last"), "no-eol");
    EXPECT_EQ(f.GetString("Setup", "Quoted", "", 5), "  sp");  // buffer of 5: 4 bytes
    EXPECT_EQ(f.GetString("Nowhere", "x", "dflt"), "dflt");
    EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"Setup", "setup", "Other"}));
    EXPECT_EQ(f.KeyNames("Other"), (std::vector<std::string>{"Key", "Last"}));
}

TEST_F(IniTest, WritingChangesOneLineOnly) {
    const std::string before = "[A]\r\nx=1\r\n; keep me\r\nY = 2\r\n\r\n[B]\nz=3\n";
    TempHome::WriteFile(path, before);
    ASSERT_TRUE(WritePrivateProfileString("a", "y", "20", path));
    EXPECT_EQ(ReadWholeFile(path), "[A]\r\nx=1\r\n; keep me\r\nY=20\r\n\r\n[B]\nz=3\n");
    // A new key goes at the end of its section, before the blank separator line.
    ASSERT_TRUE(WriteIniInt("A", "New", -7, path));
    EXPECT_EQ(ReadWholeFile(path), "[A]\r\nx=1\r\n; keep me\r\nY=20\r\nNew=-7\r\n\r\n[B]\nz=3\n");
    // A new section goes at the end of the file, with CR LF.
    ASSERT_TRUE(WritePrivateProfileString("C", "k", "\xD6\xD0", path));
    EXPECT_EQ(ReadWholeFile(path),
              "[A]\r\nx=1\r\n; keep me\r\nY=20\r\nNew=-7\r\n\r\n[B]\nz=3\n[C]\r\nk=\xD6\xD0\r\n");
    EXPECT_EQ(GetPrivateProfileString("c", "K", "", path), "\xD6\xD0");
    ASSERT_TRUE(DeletePrivateProfileKey("A", "x", path));
    EXPECT_EQ(GetPrivateProfileInt("A", "x", 99, path), 99);
    ASSERT_TRUE(DeletePrivateProfileSection("b", path));
    EXPECT_EQ(ReadWholeFile(path),
              "[A]\r\n; keep me\r\nY=20\r\nNew=-7\r\n\r\n[C]\r\nk=\xD6\xD0\r\n");
    EXPECT_FALSE(DeletePrivateProfileKey("A", "absent", path));
}

TEST_F(IniTest, CreatesFileAndFolderOnWrite) {
    const std::string deep = home.Dir() + "/user/new.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", deep));
    EXPECT_EQ(ReadWholeFile(deep), "[S]\r\nK=v\r\n");
    EXPECT_EQ(TempHome::Mode(deep), 0644);
    // A last line without a line end gets one before anything is appended.
    TempHome::WriteFile(path, "[S]\r\nK=v");
    ASSERT_TRUE(WritePrivateProfileString("S", "L", "w", path));
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nK=v\r\nL=w\r\n");
}

TEST_F(IniTest, ValuesCannotAddLinesAndNamesMustBeValid) {
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "one\r\n[Evil]\r\nx=1", path));
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nK=one\r\n");
    EXPECT_FALSE(WritePrivateProfileString("S", "", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("", "K", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", path));
    // Found by fuzzing: this name wrote a line that read back as another section.
    EXPECT_FALSE(WritePrivateProfileString("S", " [Evil]", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S\nT", "K", "v", path));
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nK=one\r\n");
}

// A header's name ends at the line's last "]": sections named like a bracketed IPv6 site
// ("[::1]:2323") are written, found again by a fresh reader and kept apart from their
// neighbours; a hand-written header with text after its bracket still reads as before.
TEST_F(IniTest, SectionNamesMayHoldBrackets) {
    TempHome::WriteFile(path, "[Plain] trailing words\r\nK=1\r\n");
    for (const char* name : {"[::1]:2323", "[::1]", "a]b", "]"})
        ASSERT_TRUE(WritePrivateProfileString(name, "IsIPv6", "1", path)) << name;
    ASSERT_TRUE(WritePrivateProfileString("[::1]:2323", "Port", "2323", path));
    EXPECT_EQ(ReadWholeFile(path),
              "[Plain] trailing words\r\nK=1\r\n"
              "[[::1]:2323]\r\nIsIPv6=1\r\nPort=2323\r\n"
              "[[::1]]\r\nIsIPv6=1\r\n[a]b]\r\nIsIPv6=1\r\n[]]\r\nIsIPv6=1\r\n");
    IniFile f(path);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.SectionNames(),
              (std::vector<std::string>{"Plain", "[::1]:2323", "[::1]", "a]b", "]"}));
    EXPECT_EQ(f.GetInt("[::1]:2323", "Port", 0), 2323);
    EXPECT_EQ(f.GetInt("[::1]", "Port", 0), 0);
    EXPECT_EQ(f.GetInt("Plain", "K", 0), 1);
}

TEST_F(IniTest, FileModesAndAtomicReplace) {
    TempHome::WriteFile(path, "[S]\r\nK=1\r\n");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", path));
    EXPECT_EQ(TempHome::Mode(path), 0640);  // an existing file keeps its mode
    SetIniFileMode(path, 0600);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "3", path));
    EXPECT_EQ(TempHome::Mode(path), 0600);  // files holding secrets are private
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(home.Dir())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(IniTest, SeesChangesMadeBehindItsBack) {
    TempHome::WriteFile(path, "[S]\r\nK=1\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 1);
    TempHome::WriteFile(path, "[S]\r\nK=22\r\n");  // another program rewrites it in place
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 22);
    // The same size, within the same tick of the file clock.
    TempHome::WriteFile(path, "[S]\r\nK=33\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 33);
    // A settled file is read once; an in-place change shows through its new time stamp.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 33);
    TempHome::WriteFile(path, "[S]\r\nK=44\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 44);
    // Writing through a document drops the kept copy.
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 44);
    IniFile doc(path);
    doc.Load();
    doc.SetInt("S", "K", 55);
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 55);
    ::unlink(path.c_str());
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 5, path), 5);
}

TEST_F(IniTest, BadFilesReadAsWhatTheyHold) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(char((i * 131) & 0xFF));
    const std::string cases[] = {"",
                                 std::string("\0\0\0[S]\0K=1", 10),
                                 binary,
                                 "[S]\r\nK=12",
                                 "[S",
                                 "=\r\n[]\r\n=5",
                                 "\xEF\xBB\xBF[S]\r\nK=7\r\n"};
    for (const std::string& data : cases) {
        TempHome::WriteFile(path, data);
        IniFile f(path);
        f.Load();
        int k = f.GetInt("S", "K", -1);
        EXPECT_TRUE(k == -1 || k == 12 || k == 7) << k;
        EXPECT_EQ(ReadWholeFile(path), data);  // reading never writes
    }
    TempHome::WriteFile(path, "\xEF\xBB\xBF[S]\r\nK=7\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, path), 7);
}

// A file that an editor saved with a byte-order mark keeps it, and only the key's line changes;
// a second mark (now part of the first line) stays too, so the file reads back as it was left.
TEST_F(IniTest, AWriteKeepsTheByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string before, after;
    } cases[] = {
        {bom + "[S]\r\nK=7\r\nOther=1\n", bom + "[S]\r\nK=8\r\nOther=1\n"},
        {bom + bom + "[S]\r\nK=7\r\n", bom + bom + "[S]\r\nK=7\r\n[S]\r\nK=8\r\n"},
        {"[S]\r\nK=7", "[S]\r\nK=8"},
    };
    for (const auto& c : cases) {
        TempHome::WriteFile(path, c.before);
        ASSERT_TRUE(WriteIniInt("S", "K", 8, path));
        EXPECT_EQ(ReadWholeFile(path), c.after);
        IniFile again(path);
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.Text(), c.after.substr(c.after.compare(0, 3, bom) == 0 ? 3 : 0));
    }
}

TEST_F(IniTest, UnreadableFileIsNeverReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempHome::WriteFile(path, "[S]\r\nK=1\r\nOther=keep\r\n");
    ::chmod(path.c_str(), 0);
    IniFile f(path);
    EXPECT_FALSE(f.Load());
    f.SetString("S", "K", "2");
    EXPECT_FALSE(f.Save());
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nK=1\r\nOther=keep\r\n");
}

TEST_F(IniTest, AppProfile) {
    SetProfilePath(path);
    ASSERT_TRUE(WriteProfileInt("Setup", "ControlPort", 47600));
    ASSERT_TRUE(WriteProfileString("Setup", "Name", "v"));
    EXPECT_EQ(GetProfileInt("setup", "controlport", 0), 47600);
    EXPECT_EQ(GetProfileString("Setup", "Name", ""), "v");
    SetProfilePath("");
}

// Each line end style reads the same values, and a write keeps the file's own line ends on
// the lines it does not touch (a file with bare CRs once lost every write and grew at each).
TEST_F(IniTest, EveryLineEndStyleReadsAndWritesAlike) {
    struct Case {
        const char* name;
        const char* eol;
    };
    const Case cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const Case& c : cases) {
        const std::string e = c.eol;
        const std::string original = "[S]" + e + "A=1" + e + "B=2" + e + "[T]" + e + "C=3" + e;
        TempHome::WriteFile(path, original);
        EXPECT_EQ(GetPrivateProfileInt("S", "B", 0, path), 2) << c.name;
        EXPECT_EQ(GetPrivateProfileInt("T", "C", 0, path), 3) << c.name;
        ASSERT_TRUE(WritePrivateProfileString("S", "A", "9", path)) << c.name;
        EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, path), 9) << c.name;
        const std::string once = ReadWholeFile(path);
        EXPECT_EQ(once, "[S]" + e + "A=9" + e + "B=2" + e + "[T]" + e + "C=3" + e) << c.name;
        ASSERT_TRUE(WritePrivateProfileString("S", "A", "9", path));
        EXPECT_EQ(ReadWholeFile(path), once) << c.name << ": a repeated save never grows";
        ASSERT_TRUE(WritePrivateProfileString("T", "D", "4", path));
        EXPECT_EQ(GetPrivateProfileInt("T", "D", 0, path), 4) << c.name;
        EXPECT_EQ(GetPrivateProfileInt("T", "C", 0, path), 3) << c.name;
    }
    // Mixed ends in one file, a CR LF split by nothing else.
    TempHome::WriteFile(path, "[S]\rA=1\nB=2\r\n\r\rC=3");
    IniFile f(path);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.GetInt("S", "A", 0), 1);
    EXPECT_EQ(f.GetInt("S", "B", 0), 2);
    EXPECT_EQ(f.GetInt("S", "C", 0), 3);
    EXPECT_EQ(f.Text(), "[S]\rA=1\nB=2\r\n\r\rC=3");
}

// A write killed before its end leaves its temporary; the next write of the file removes it at
// once, however new, but never one that a write going on elsewhere holds, nor another file's.
TEST_F(IniTest, TemporariesOfKilledWritesAreRemovedByTheNextWrite) {
    TempHome::WriteFile(path, "[S]\r\nK=1\r\n");
    const std::string left = path + ".tmpAb12Cd";                   // killed a moment ago
    const std::string held = path + ".tmpZz99Yy";                   // a write in progress elsewhere
    const std::string other = home.Dir() + "/other.ini.tmpAb12Cd";  // another file's
    const std::string notOurs = path + ".tmpAb12Cd.keep";
    for (const std::string& p : {left, held, other, notOurs}) TempHome::WriteFile(p, "[S]\r\nhalf");
    const int writer = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", path));
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    ::close(writer);
}

TEST_F(IniTest, FifoAndDeviceAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    for (const std::string& p : {path, std::string("/dev/zero"), std::string("/dev/null")}) {
        IniFile f(p);
        EXPECT_FALSE(f.Load()) << p;  // returns at once: no writer ever opens the FIFO
        f.SetString("S", "K", "1");
        EXPECT_FALSE(f.Save()) << p;  // and is never replaced by a file
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, p), 7) << p;
        EXPECT_FALSE(WritePrivateProfileString("S", "K", "1", p)) << p;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link at the name of an INI file is read, but replaced by the next write, never written
// through, and a dangling one creates nothing where it points. The settings file is the exception: kept as a
// link into a dotfiles folder, it is written through the link (a chain of them too), which
// stays, and the file there keeps the mode its user gave it.
TEST_F(IniTest, OnlyTheSettingsFileIsWrittenThroughItsLink) {
    const std::string elsewhere = home.Dir() + "/elsewhere.txt";
    const std::string nowhere = home.Dir() + "/nowhere.ini";
    for (const std::string& link : {elsewhere, nowhere}) {
        SCOPED_TRACE(link);
        TempHome::WriteFile(elsewhere, "keep");
        ::chmod(elsewhere.c_str(), 0644);
        std::filesystem::remove(path);
        ASSERT_EQ(::symlink(link.c_str(), path.c_str()), 0);
        SetIniFileMode(path, 0600);
        ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", path));
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        // What the link showed is carried over into the file of our own.
        EXPECT_EQ(ReadWholeFile(path),
                  std::string(link == elsewhere ? "keep\r\n" : "") + "[S]\r\nK=2\r\n");
        EXPECT_EQ(TempHome::Mode(path), 0600);
        EXPECT_EQ(ReadWholeFile(elsewhere), "keep");
        EXPECT_EQ(TempHome::Mode(elsewhere), 0644);
        EXPECT_FALSE(std::filesystem::exists(nowhere));
    }

    const std::string settings = home.Dir() + "/Vexal.ini";
    const std::string target = home.Dir() + "/dotfiles/real.ini";
    TempHome::WriteFile(target, "[S]\r\nK=1\r\n");
    ::chmod(target.c_str(), 0644);
    const std::string middle = home.Dir() + "/middle.ini";
    ASSERT_EQ(::symlink("dotfiles/real.ini", middle.c_str()), 0);  // relative, as users make them
    ASSERT_EQ(::symlink(middle.c_str(), settings.c_str()), 0);
    SetProfilePath(settings);
    SetIniFileMode(settings, 0600);  // it holds the scrambled password: ours would be private
    ASSERT_TRUE(WriteProfileString("S", "K", "2"));
    IniFile doc(settings);
    ASSERT_TRUE(doc.Load());
    doc.SetString("S", "L", "3");
    doc.SetFileMode(0600);
    ASSERT_TRUE(doc.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    EXPECT_TRUE(std::filesystem::is_symlink(middle));
    EXPECT_EQ(ReadWholeFile(target), "[S]\r\nK=2\r\nL=3\r\n");
    EXPECT_EQ(TempHome::Mode(target), 0644);
    // A loop of links is refused, and stays as it was.
    std::filesystem::remove(settings);
    std::filesystem::remove(middle);
    ASSERT_EQ(::symlink(middle.c_str(), settings.c_str()), 0);
    ASSERT_EQ(::symlink(settings.c_str(), middle.c_str()), 0);
    EXPECT_FALSE(WriteProfileString("S", "K", "1"));
    EXPECT_TRUE(std::filesystem::is_symlink(settings));
    SetProfilePath("");
}

// A file far larger than any settings file (something else put at its name) is not read, and
// never replaced by a write: each write fails with EFBIG and the file stays byte for byte.
TEST_F(IniTest, AFileLargerThanAnySettingsFileIsLeftAsItIs) {
    std::string big = "[S]\r\nK=1\r\n";
    big.resize(9u << 20, ';');
    TempHome::WriteFile(path, big);
    IniFile f(path);
    EXPECT_FALSE(f.Load());
    EXPECT_EQ(f.GetInt("S", "K", 7), 7);
    f.SetString("S", "K", "2");
    errno = 0;
    EXPECT_FALSE(f.Save());
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, path), 7);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "2", path));
    EXPECT_EQ(ReadWholeFile(path), big);
    // One a little below the bound is a settings file like any other.
    std::string large = "[S]\r\nK=1\r\n";
    large.resize(7u << 20, ';');
    TempHome::WriteFile(path, large + "\r\n");
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", path));
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, path), 2);
}
