// The current program user: the guest or a named user with a folder of its own, and that
// user's small per-user settings (address book, last and start-up site, quick-connect flag,
// tab preference, up to ten favourite sites).
//
// Identity comes from section "User" of the main settings file (the application's profile);
// the per-user settings live in "vexal2.ini" in the user's folder. One instance exists,
// g_userProfile; it is loaded once at start-up and saved once at exit, and nothing is written
// unless it was loaded.
#pragma once

#include <string>

class UserProfile {
public:
    static constexpr int kMaxFavorites = 10;
    static constexpr std::size_t kNameSize = 100;      // user name, password
    static constexpr std::size_t kSiteNameSize = 101;  // last, start-up and favourite site names
    static constexpr std::size_t kMaxIniValue = 99;    // every string value of the per-user file

    std::string m_bookPath;  // absolute path of the user's address book
    std::string m_userDir;   // with trailing "/": <program>/user/ or <program>/user/<name>/
    std::string m_iniPath;   // m_userDir + "vexal2.ini"
    std::string m_userName = "Guest";
    std::string m_password;  // clear in memory, scrambled in the settings file
    bool m_guest = true;
    bool m_autoLogin = true;
    bool m_dblClkTabToFaraway = false;
    bool m_lastSiteOn = true;
    bool m_quickConnect = false;
    std::string m_lastSiteName;
    // A quick-connect site is not in the book: its name is only the address as typed, so its
    // port and SSH switch are kept beside it ("LastSitePort", "LastSiteSSH"; 0 and -1: not
    // recorded, the name alone decides).
    int m_lastSitePort = 0;
    int m_lastSiteSsh = -1;
    std::string m_startSite;
    std::string m_favorites[kMaxFavorites];
    int m_favoriteCount = 0;
    bool m_loaded = false;

    // Reads "Guest", "AutoLogin" and, for an auto-logged-in named user, "AutoLoginUserName"
    // and "AutoLoginPassword" from the application's profile.
    void LoadCurrentUser();
    // Builds the user's folder (created, mode 0700) and file paths, reads the per-user file
    // and sets m_loaded.
    void Load();
    // Writes the per-user file; nothing unless loaded. False when the file could not be written.
    bool Save();
    // Saves once: the static destruction at exit calls it, so does an orderly shut-down that
    // wants the file written before the process ends.
    bool SaveOnce();

    // The site name n (0-based), empty when n is not below the favourite count.
    std::string Favorite(int n) const;
    // The default book for this user.
    std::string DefaultBookPath() const;

    ~UserProfile();

private:
    bool m_saved = false;
};

extern UserProfile g_userProfile;

std::string ScrambleLoginPassword(const std::string& text);
std::string UnscrambleLoginPassword(const std::string& text);
