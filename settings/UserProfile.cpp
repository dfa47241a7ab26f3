/*
 * Decides who the program user is and carries that user's settings between g_userProfile and an
 * ini file. LoadCurrentUser has to run first, because Load derives the folder and file paths from
 * the guest flag and the user name. Load brings numbers into range as it reads, and Save cuts
 * strings to length as it writes. The flags m_loaded and m_saved, both set by Load, let SaveOnce
 * write at most once after each Load.
 */
#include "settings/UserProfile.h"

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <strings.h>

UserProfile g_userProfile;

namespace {

constexpr const char* kSection = "User";

// The limit counts bytes, not characters; a shorter text comes back unchanged.
std::string Cut(std::string text, std::size_t maxBytes) {
    if (text.size() > maxBytes) text.resize(maxBytes);
    return text;
}

}  // namespace

std::string ScrambleLoginPassword(const std::string& text) {
    std::string copy = text;
    ScrambleText(copy);
    return copy;
}

std::string UnscrambleLoginPassword(const std::string& text) {
    std::string copy = text;
    UnscrambleText(copy);
    return copy;
}

void UserProfile::LoadCurrentUser() {
    m_guest = GetProfileInt(kSection, "Guest", 1) != 0;
    m_autoLogin = GetProfileInt(kSection, "AutoLogin", 1) != 0;
    // Without automatic login the stored name and password are not read, so both members keep what
    // they held before the call.
    if (!m_guest && m_autoLogin) {
        m_userName = GetProfileString(kSection, "AutoLoginUserName", "", kNameSize);
        m_password =
            UnscrambleLoginPassword(GetProfileString(kSection, "AutoLoginPassword", "", kNameSize));
    }
    // Comes last so that a guest has this name whatever m_userName held before.
    if (m_guest) m_userName = "Guest";
}

// A named user "Guest", in any letter case, shares the guest's book directly under user/. A user
// "anna" gets user/anna/Address.bok below the program folder.
std::string UserProfile::DefaultBookPath() const {
    if (m_guest || strcasecmp(m_userName.c_str(), "Guest") == 0)
        return g_programDir + "user/Address.bok";
    return g_programDir + "user/" + m_userName + "/Address.bok";
}

void UserProfile::Load() {
    const std::string base = g_programDir + "user/";
    // The parent folder comes first, since the named user's folder is created inside it.
    MakePrivateFolder(base);
    // An empty name counts as a guest here; otherwise the path would be built with an empty folder
    // name.
    const bool named =
        !m_guest && !m_userName.empty() && strcasecmp(m_userName.c_str(), "Guest") != 0;
    m_userDir = named ? base + m_userName + "/" : base;
    if (named) MakePrivateFolder(m_userDir);
    m_iniPath = m_userDir + "vexal2.ini";
    SetIniFileMode(m_iniPath, 0600);  // the one-call writers keep it private too

    IniFile file(m_iniPath);
    file.Load();
    m_lastSiteOn = file.GetInt(kSection, "LastSite", 1) != 0;
    m_quickConnect = file.GetInt(kSection, "isQuickConnect", 0) != 0;
    m_lastSiteName = file.GetString(kSection, "LastSiteName", "", kMaxIniValue + 1);
    m_lastSitePort = file.GetInt(kSection, "LastSitePort", 0);
    // Port 0 stands for "not recorded", so a value outside 1 to 65535, such as 70000, is treated
    // as if the key were absent.
    if (m_lastSitePort < 1 || m_lastSitePort > 65535) m_lastSitePort = 0;
    m_lastSiteSsh = file.GetInt(kSection, "LastSiteSSH", -1);
    if (m_lastSiteSsh != 0 && m_lastSiteSsh != 1) m_lastSiteSsh = -1;
    std::string book = file.GetString(kSection, "AddressBookFile", "", kMaxIniValue + 1);
    m_dblClkTabToFaraway = file.GetInt(kSection, "DblClkTabToFaraway", 0) != 0;
    m_favoriteCount = file.GetInt(kSection, "nFavorite", 0);
    // The count bounds the array reads in the loop below: -3 becomes 0 and 25 becomes 10.
    if (m_favoriteCount < 0) m_favoriteCount = 0;
    if (m_favoriteCount > kMaxFavorites) m_favoriteCount = kMaxFavorites;
    // Runs over all the slots, not just the stored ones, so a second Load leaves no favourite from
    // the earlier one behind.
    for (int i = 0; i < kMaxFavorites; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Favorite%d", i);
        m_favorites[i] = i < m_favoriteCount ? file.GetString(kSection, key, "", kMaxIniValue + 1)
                                             : std::string();
    }
    m_startSite = file.GetString(kSection, "StartSite", "", kMaxIniValue + 1);
    if (book.empty()) {
        m_bookPath = DefaultBookPath();
    } else {
        MakeAbsolutePath(book);
        m_bookPath = book;
    }
    m_loaded = true;
    // A fresh Load arms SaveOnce again.
    m_saved = false;
}

bool UserProfile::Save() {
    if (!m_loaded) return false;
    MakePrivateFolder(m_userDir);
    IniFile file(m_iniPath);
    // The present contents are read first, so that the values below are set on top of them instead
    // of starting from an empty file.
    file.Load();
    file.SetInt(kSection, "LastSite", m_lastSiteOn ? 1 : 0);
    file.SetInt(kSection, "isQuickConnect", m_quickConnect ? 1 : 0);
    file.SetString(kSection, "LastSiteName",
                   m_lastSiteOn ? Cut(m_lastSiteName, kMaxIniValue) : std::string());
    if (m_lastSiteOn && m_lastSitePort > 0) file.SetInt(kSection, "LastSitePort", m_lastSitePort);
    if (m_lastSiteOn && m_lastSiteSsh >= 0) file.SetInt(kSection, "LastSiteSSH", m_lastSiteSsh);
    file.SetInt(kSection, "DblClkTabToFaraway", m_dblClkTabToFaraway ? 1 : 0);
    // The path is stored in relative form and Load makes it absolute again; m_bookPath itself
    // stays absolute.
    const std::string book = MakeRelativePath(m_bookPath);
    file.SetString(kSection, "AddressBookFile", Cut(book, kMaxIniValue));
    // The count is a public member that other code can change after Load, so it is limited again
    // before it indexes m_favorites.
    int count = m_favoriteCount < 0
                    ? 0
                    : (m_favoriteCount > kMaxFavorites ? kMaxFavorites : m_favoriteCount);
    file.SetInt(kSection, "nFavorite", count);
    for (int i = 0; i < count; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Favorite%d", i);
        file.SetString(kSection, key, Cut(m_favorites[i], kMaxIniValue));
    }
    file.SetString(kSection, "StartSite", Cut(m_startSite, kMaxIniValue));
    file.SetFileMode(0600);
    return file.Save();
}

bool UserProfile::SaveOnce() {
    if (!m_loaded || m_saved) return false;
    // Set before the write, so a failed Save is not repeated by the destructor.
    m_saved = true;
    return Save();
}

std::string UserProfile::Favorite(int n) const {
    return n >= 0 && n < m_favoriteCount && n < kMaxFavorites ? m_favorites[n] : std::string();
}

UserProfile::~UserProfile() { SaveOnce(); }
