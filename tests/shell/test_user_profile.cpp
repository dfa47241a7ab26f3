// The user profile against real files in a temporary data home.
#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "settings/UserProfile.h"
#include "tests/lib/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs a user profile through loading and saving against real ini files, then checks both its
// fields and what lands on disk. Tests that load write the login choices to user/Vexal.ini or the
// per-user settings to user/vexal2.ini, then call LoadCurrentUser before Load. Files are placed
// through home while expected paths are built from g_programDir, so both must name the same
// folder. Clearing m_loaded at the end of a test keeps the profile from writing afterwards.
class UserProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        // Paths are joined by plain concatenation, so g_programDir has to end in a slash.
        SetProfilePath(g_programDir + "user/Vexal.ini");
    }

    void WriteFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a profile reads it; an existing file is replaced.
        std::ofstream(path, std::ios::binary) << text;
    }
    static mode_t Mode(const fs::path& path) {
        // Zeroed so that a failed stat yields mode 0, which matches none of the expected modes.
        struct stat info {};
        ::stat(path.c_str(), &info);
        // The mask drops the file type bits: a folder's 040700 compares as 0700.
        return info.st_mode & 0777;
    }
    TempHome m_tempHome;
    fs::path home;
};

TEST_F(UserProfileTest, GuestUsesTheUserFolderWhateverTheNameSays) {
    WriteFile(home / "user/Vexal.ini", "[User]\r\nGuest=1\r\nAutoLoginUserName=alice\r\n");
    UserProfile profile;
    profile.LoadCurrentUser();
    profile.Load();
    EXPECT_EQ(profile.m_userName, "Guest");
    EXPECT_EQ(profile.m_userDir, g_programDir + "user/");
    EXPECT_EQ(profile.m_iniPath, g_programDir + "user/vexal2.ini");
    EXPECT_EQ(profile.m_bookPath, g_programDir + "user/Address.bok");
    EXPECT_EQ(Mode(home / "user"), 0700u);
    profile.m_loaded = false;  // nothing to write from this test
}

TEST_F(UserProfileTest, NamedUserGetsAPrivateFolderAndItsPassword) {
    std::string scrambled = ScrambleLoginPassword("s3cret");
    WriteFile(home / "user/Vexal.ini",
              "[User]\r\nGuest=0\r\nAutoLogin=1\r\nAutoLoginUserName=alice\r\nAutoLoginPassword=" +
                  scrambled + "\r\n");
    UserProfile profile;
    profile.LoadCurrentUser();
    profile.Load();
    EXPECT_EQ(profile.m_userName, "alice");
    EXPECT_EQ(profile.m_password, "s3cret");
    EXPECT_EQ(profile.m_userDir, g_programDir + "user/alice/");
    EXPECT_EQ(profile.m_bookPath, g_programDir + "user/alice/Address.bok");
    // WriteFile creates only user/ here, so the named user's folder has to come from loading the
    // profile.
    EXPECT_TRUE(fs::is_directory(home / "user/alice"));
    EXPECT_EQ(Mode(home / "user/alice"), 0700u);
    profile.m_loaded = false;
}

TEST_F(UserProfileTest, ReadsClampsAndWritesThePerUserFile) {
    // With no Vexal.ini written the user is the guest, whose file is user/vexal2.ini. The count of
    // 12 exceeds the ten favorites kept, and Favorite10 is an eleventh entry just past them.
    WriteFile(home / "user/vexal2.ini",
              "[User]\r\nLastSite=1\r\nisQuickConnect=1\r\nLastSiteName=bbs://127.0.0.1:2323\r\n"
              "nFavorite=12\r\nFavorite0=A\r\nFavorite9=J\r\nFavorite10=K\r\nStartSite=Home\r\n"
              "AddressBookFile=/elsewhere/my.bok\r\nDblClkTabToFaraway=1\r\n");
    UserProfile profile;
    profile.LoadCurrentUser();
    profile.Load();
    EXPECT_EQ(profile.m_favoriteCount, 10);
    EXPECT_EQ(profile.Favorite(0), "A");
    EXPECT_EQ(profile.Favorite(9), "J");
    EXPECT_EQ(profile.Favorite(10), "");
    EXPECT_TRUE(profile.m_quickConnect);
    EXPECT_TRUE(profile.m_dblClkTabToFaraway);
    EXPECT_EQ(profile.m_lastSiteName, "bbs://127.0.0.1:2323");
    EXPECT_EQ(profile.m_startSite, "Home");
    EXPECT_EQ(profile.m_bookPath, "/elsewhere/my.bok");

    // A book inside the program folder is stored without it; with LastSite off the last
    // site's name is saved empty.
    profile.m_bookPath = g_programDir + "user/books/mine.bok";
    profile.m_lastSiteOn = false;
    ASSERT_TRUE(profile.SaveOnce());
    EXPECT_FALSE(profile.SaveOnce());  // once only
    IniFile file(g_programDir + "user/vexal2.ini");
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.GetString("User", "AddressBookFile"), "user/books/mine.bok");
    // The fallback "x" would show up if the key were missing, so an empty result means the key was
    // saved with an empty value.
    EXPECT_EQ(file.GetString("User", "LastSiteName", "x"), "");
    EXPECT_TRUE(file.HasKey("User", "LastSiteName"));
    EXPECT_EQ(file.GetInt("User", "nFavorite", -1), 10);
    EXPECT_EQ(file.GetString("User", "Favorite10"), "K");  // beyond the count: left as it was
    EXPECT_EQ(file.GetString("User", "StartSite"), "Home");
    EXPECT_EQ(Mode(home / "user/vexal2.ini"), 0600u);
    EXPECT_NE(ReadWholeFile(home / "user/vexal2.ini").find("\r\n"), std::string::npos);
}

// A quick-connect site's port and SSH switch live beside its name; values out of range count as
// not recorded, and they go back out as they came in.
TEST_F(UserProfileTest, QuickConnectSiteKeepsItsPortAndSsh) {
    struct Case {
        const char* keys;
        // Expected values after loading: port 0 and ssh -1 mean not recorded.
        int port, ssh;
    } cases[] = {{"LastSitePort=2222\r\nLastSiteSSH=1\r\n", 2222, 1},
                 {"LastSitePort=70000\r\nLastSiteSSH=7\r\n", 0, -1},
                 {"", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        WriteFile(home / "user/vexal2.ini",
                  std::string("[User]\r\nisQuickConnect=1\r\nLastSiteName=::1\r\n") + c.keys);
        UserProfile profile;
        profile.LoadCurrentUser();
        profile.Load();
        EXPECT_EQ(profile.m_lastSitePort, c.port);
        EXPECT_EQ(profile.m_lastSiteSsh, c.ssh);
        // With the old file gone, the values read back can come only from the profile's fields,
        // not from keys left in place such as LastSitePort=70000.
        fs::remove(home / "user/vexal2.ini");
        ASSERT_TRUE(profile.Save());
        IniFile file(g_programDir + "user/vexal2.ini");
        ASSERT_TRUE(file.Load());
        // The fallbacks equal the not-recorded values, so an absent key passes as well as one
        // holding 0 or -1.
        EXPECT_EQ(file.GetInt("User", "LastSitePort", 0), c.port);
        EXPECT_EQ(file.GetInt("User", "LastSiteSSH", -1), c.ssh);
        profile.m_loaded = false;
    }
}

TEST_F(UserProfileTest, NothingIsWrittenUnlessLoaded) {
    {
        // The inner scope destroys the profile before the file check, so its destruction is
        // covered too. The path is set by hand so that a missing path is not why Save refuses.
        UserProfile profile;
        profile.m_iniPath = g_programDir + "user/vexal2.ini";
        EXPECT_FALSE(profile.Save());
    }
    EXPECT_FALSE(fs::exists(home / "user/vexal2.ini"));
}

TEST_F(UserProfileTest, MissingFileGivesTheDefaults) {
    UserProfile profile;
    profile.LoadCurrentUser();
    profile.Load();
    EXPECT_TRUE(profile.m_guest);
    EXPECT_TRUE(profile.m_lastSiteOn);
    EXPECT_FALSE(profile.m_quickConnect);
    EXPECT_EQ(profile.m_favoriteCount, 0);
    EXPECT_EQ(profile.m_startSite, "");
    profile.m_loaded = false;
}

}  // namespace
