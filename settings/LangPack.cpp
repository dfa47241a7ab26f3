/*
 * Finds the INI language packs, keeps track of the active one, looks texts up in it and handles
 * the mnemonics of menu texts. Two globals carry the choice: SelectLanguagePack sets
 * g_languageFile, while RefreshLanguageChoices and SwitchLanguage set g_languageCommandId. Dialog
 * and string look-ups need both, so they stay empty after StartLanguage until
 * RefreshLanguageChoices has matched the recorded name to a command. g_programDir has to be set
 * before any of this, and SwitchLanguage relies on the names that RefreshLanguageChoices fills in.
 */
#include "settings/LangPack.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"

std::string g_languageFile;
std::string g_defaultLanguageFile;
std::string g_languageSettingsFile;
std::string g_languageNames[kMaxLanguagePacks + 1];
int g_languageCommandId = kLanguageBuiltinCommand;

namespace {

constexpr std::size_t kValueBuffer = 1000;
constexpr std::size_t kNameBuffer = 100;
constexpr std::size_t kStringBuffer = 200;

std::string PackValue(std::string_view section, std::string_view key, std::size_t buffer) {
    if (g_languageCommandId == kLanguageBuiltinCommand || g_languageFile.empty()) return {};
    return GetPrivateProfileString(section, key, "", g_languageFile, buffer);
}

// Without a settings file or entry this gives kDefaultLanguageName, so a first start uses the
// built-in texts.
std::string RecordedLanguageName() {
    return GetPrivateProfileString("Setting", "Language", kDefaultLanguageName,
                                   g_languageSettingsFile, kNameBuffer);
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The regular files "Language/*.ini", by file name: the directory's own order differs between
// file systems, and the menu should not.
std::vector<std::string> PackFiles() {
    std::vector<std::string> files;
    const std::string folder = g_programDir + "Language/";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (dirent* entry = ::readdir(dir)) {
        std::string file = entry->d_name;
        // At least one character must stand before ".ini", and the ending is matched in lower case
        // only.
        if (file.size() < 5 || file.compare(file.size() - 4, 4, ".ini") != 0) continue;
        struct stat st {};
        std::string path = folder + file;
        // stat follows links, so a link to a regular file counts as a pack; folders and broken
        // links drop out.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    ::closedir(dir);
    // This order also decides the menu command a pack gets and which of two packs with the same
    // display name wins.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

void InitLanguagePaths() {
    g_defaultLanguageFile = g_programDir + "Language/defaultLang.ini";
    g_languageSettingsFile = g_programDir + "langsetting.ini";
    // The lambda asks PackString at each look-up, so a later language switch takes effect without
    // plugging in again.
    SetLanguageStringLookup([](int id) { return PackString(id); });
}

// A language pack is a short INI file; a larger one shipped is no pack of ours.
constexpr std::size_t kMaxShippedPackBytes = 4u << 20;

void InstallShippedLanguagePacks(const std::string& resDir) {
    const std::string from = resDir + "/Language/";
    const std::string to = g_programDir + "Language/";
    DIR* dir = ::opendir(from.c_str());
    // Without a shipped folder nothing is created or copied.
    if (!dir) return;
    ::mkdir(to.c_str(), 0755);
    while (dirent* entry = ::readdir(dir)) {
        std::string file = entry->d_name;
        if (file.size() < 5 || file.compare(file.size() - 4, 4, ".ini") != 0) continue;
        // Anything already at the name (a pack of the user's, a link) stays as it is.
        struct stat st {};
        // lstat does not follow links, so even a link whose target is gone counts as present and
        // is not written through.
        if (::lstat((to + file).c_str(), &st) == 0) continue;
        std::string pack;
        if (ReadRegularFile(from + file, pack, kMaxShippedPackBytes))
            WriteFileWhole(to + file, pack);
    }
    ::closedir(dir);
}

// The order matters: the later steps use the paths, and a pack copied after the selection could
// not match the recorded name, which SelectLanguagePack would then replace with the default.
void StartLanguage(const std::string& resDir) {
    InitLanguagePaths();
    InstallShippedLanguagePacks(resDir);
    SelectLanguagePack("");
}

std::vector<LanguagePackFile> ListLanguagePacks() {
    std::vector<LanguagePackFile> packs;
    for (const std::string& path : PackFiles()) {
        std::string name = GetPrivateProfileString("Setting", "Language", "", path, kNameBuffer);
        // A nameless file takes none of the nine places. This also leaves out "defaultLang.ini" as
        // ExportMenuStrings creates it, with a "Menu" section only.
        if (name.empty()) continue;
        packs.push_back({path, name});
        if (int(packs.size()) == kMaxLanguagePacks) break;
    }
    return packs;
}

std::string SelectLanguagePack(std::string_view name) {
    std::string chosen = name.empty() ? RecordedLanguageName() : std::string(name);
    if (chosen == kDefaultLanguageName) {
        g_languageFile = g_defaultLanguageFile;
        return chosen;
    }
    // Empty now means "not found yet" for the test after the loop.
    g_languageFile.clear();
    for (const std::string& path : PackFiles()) {
        if (GetPrivateProfileString("Setting", "Language", "", path, kValueBuffer) == chosen) {
            g_languageFile = path;
            break;
        }
    }
    // No pack carries the name, for example because its file was deleted. The fallback is recorded
    // below, so the pack is not picked up again by itself if it returns.
    if (g_languageFile.empty()) {
        chosen = kDefaultLanguageName;
        g_languageFile = g_defaultLanguageFile;
    }
    WritePrivateProfileString("Setting", "Language", chosen, g_languageSettingsFile);
    return chosen;
}

std::vector<LanguagePackFile> RefreshLanguageChoices() {
    std::vector<LanguagePackFile> packs = ListLanguagePacks();
    // An empty slot marks an unused command for SwitchLanguage; names left from a longer earlier
    // list would keep dead commands alive.
    for (std::string& name : g_languageNames) name.clear();
    g_languageNames[0] = kDefaultLanguageName;
    const std::string recorded = RecordedLanguageName();
    g_languageCommandId = kLanguageBuiltinCommand;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        g_languageNames[i + 1] = packs[i].name;
        // The first test keeps the first match among equal names, the same pack SelectLanguagePack
        // takes. A match at i = 2 gives command 33012, whose name is in slot 3.
        if (g_languageCommandId == kLanguageBuiltinCommand && packs[i].name == recorded)
            g_languageCommandId = kLanguageFirstPackCommand + int(i);
    }
    return packs;
}

bool SwitchLanguage(int commandId) {
    // The range check also guards the index below: 33009 to 33018 map to slots 0 to 9.
    if (commandId < kLanguageBuiltinCommand || commandId > kLanguageLastCommand ||
        commandId == g_languageCommandId)
        return false;
    const std::string& name = g_languageNames[commandId - kLanguageBuiltinCommand];
    if (name.empty()) return false;
    g_languageCommandId = commandId;
    // Needed for the way back to the built-in language: SelectLanguagePack returns early for that
    // name without recording it.
    WritePrivateProfileString("Setting", "Language", name, g_languageSettingsFile);
    SelectLanguagePack(name);
    return true;
}

std::string PackDialogTitle(int dialogId) {
    return PackValue("Dialog", "IDD" + std::to_string(dialogId) + "_Title", kValueBuffer);
}

std::string PackControlText(int dialogId, int controlId) {
    // For example "IDD1004_1172" for control 1172 of dialog 1004.
    return PackValue("Dialog", "IDD" + std::to_string(dialogId) + "_" + std::to_string(controlId),
                     kValueBuffer);
}

std::string PackMenuText(std::string_view key) {
    // Menus read the active file even for the built-in language: "defaultLang.ini" then holds
    // the built-in texts, which is how a switch back restores them.
    if (g_languageFile.empty()) return {};
    return GetPrivateProfileString("Menu", key, "", g_languageFile, kValueBuffer);
}

std::string ActiveLanguageLocale() {
    if (g_languageFile.empty() || g_languageFile == g_defaultLanguageFile) return "zh_CN";
    return GetPrivateProfileString("Setting", "Locale", "", g_languageFile, 100);
}

std::string ActiveTipsFile() {
    // Stays empty for the built-in language and for a pack without the entry; both end at
    // "tips.txt".
    std::string name;
    if (!g_languageFile.empty() && g_languageFile != g_defaultLanguageFile)
        name = GetPrivateProfileString("Setting", "Tips", "", g_languageFile, 100);
    // Only a file of the program folder itself: a pack never points the dialog elsewhere.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..")
        name = "tips.txt";
    // Only the form of the name is checked, not whether the file exists.
    return g_programDir + name;
}

std::string PackString(int id) { return PackValue("String", std::to_string(id), kStringBuffer); }

// ---- menu-text rules ----

char StripMnemonic(std::string& text) {
    // "Open(&O)\tCtrl+O" becomes "Open(O)" and returns 'O'; an "&" at the very end is removed and
    // returns 0.
    char mnemonic = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A second byte can itself lie in the lead-byte range; unless it is skipped with its first
        // byte, the walk would take the "&" after it for half a character.
        if (IsLeadByte(c) && i + 1 < text.size()) {
            ++i;
        } else if (c == '&') {
            text.erase(i, 1);
            if (i < text.size()) mnemonic = UpperAscii(text[i]);
            break;
        }
    }
    std::size_t tab = text.find('\t');
    if (tab != std::string::npos) text.resize(tab);
    return mnemonic;
}

namespace {

// An "&" that underlines a letter ("&&" is a plain "&"), outside double-byte characters.
bool HasOwnMnemonic(const std::string& text) {
    // The last byte is left out because an "&" there has no letter to underline.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c))
            ++i;
        else if (c == '&' && text[i + 1] == '&')
            ++i;
        else if (c == '&')
            return true;
    }
    return false;
}

}  // namespace

void AddMnemonic(std::string& text, char mnemonic) {
    if (mnemonic == 0 || static_cast<unsigned char>(mnemonic) >= 0x80) return;
    // A translator who underlined a letter of the text chose it: a second one would show the
    // letter twice.
    if (HasOwnMnemonic(text)) return;
    mnemonic = UpperAscii(mnemonic);
    // A text that names its key in brackets ("BBS(B)", the built-in texts without their
    // "&") gets the mark there, where it was: not on the first B.
    std::size_t first = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c) && i + 1 < text.size()) {
            ++i;
        } else if (UpperAscii(char(c)) == mnemonic) {
            if (i > 0 && text[i - 1] == '(' && i + 1 < text.size() && text[i + 1] == ')') {
                first = i;
                break;
            }
            // Only remembered, because a bracketed letter further on takes precedence: "Big (B)"
            // with 'B' notes position 0, then finds position 5 and becomes "Big (&B)".
            if (first == std::string::npos) first = i;
        }
    }
    if (first != std::string::npos) {
        text.insert(first, 1, '&');
        return;
    }
    // The letter does not occur: "Tools" with 'X' becomes "Tools(&X)".
    text += "(&";
    text += mnemonic;
    text += ')';
}

// The path grows by one letter per level: "&File" at the empty path gives "F", and "&Recent" below
// it gives "FR". An unnamed pop-up under "F" gives "FP" and has no key.
MenuPathStep PopupPathStep(std::string_view builtinText, std::string_view parentPath) {
    MenuPathStep step;
    if (builtinText.empty() || builtinText.front() == '_') {
        step.childPath = std::string(parentPath) + "P";
        return step;
    }
    std::string text(builtinText);
    step.hasKey = true;
    step.mnemonic = StripMnemonic(text);
    step.childPath = std::string(parentPath);
    // A named pop-up without a mnemonic adds no letter, so its children are keyed under the
    // parent's path.
    if (step.mnemonic) step.childPath += step.mnemonic;
    return step;
}
