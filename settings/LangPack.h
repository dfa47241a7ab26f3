// Language packs: INI files in "Language/" that replace dialog, menu and string-table texts.
//
// This half holds the pack files, the choice kept in "langsetting.ini" and the menu-text rules;
// it needs no window. LangPackUi.h applies the texts to dialogs and menus.
//
// Pack file (GBK INI): [Setting] Language=<display name>; [Dialog] IDD<dlg>_Title and
// IDD<dlg>_<control>; [Menu] <command id> and SUB_<mnemonic path> for pop-ups; [String] <id>.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int kLanguageBuiltinCommand = 33009;  // "默认语言(&D)"
constexpr int kLanguageFirstPackCommand = 33010;
constexpr int kMaxLanguagePacks = 9;  // commands 33010 .. 33018
constexpr int kLanguageLastCommand = kLanguageFirstPackCommand + kMaxLanguagePacks - 1;
constexpr const char* kDefaultLanguageName = "DefaultLang";

extern std::string g_languageFile;          // active pack; empty until one is selected
extern std::string g_defaultLanguageFile;   // g_programDir + "Language/defaultLang.ini"
extern std::string g_languageSettingsFile;  // g_programDir + "langsetting.ini"
extern std::string g_languageNames[kMaxLanguagePacks + 1];  // by command id - 33009
extern int g_languageCommandId;  // 33009 while the built-in language is active

// Builds the two file paths from g_programDir and plugs the pack into LoadLangString.
void InitLanguagePaths();

// Copies the packs shipped in resDir + "/Language" that the data home's "Language/" lacks
// (never overwriting a user's file).
void InstallShippedLanguagePacks(const std::string& resDir);
// Start-up step: paths, shipped packs, then the recorded choice (SelectLanguagePack("")).
void StartLanguage(const std::string& resDir);

// Chooses the pack file by display name (empty: the name recorded in "langsetting.ini").
// "DefaultLang" selects the built-in texts; a name no pack carries falls back to them. The
// chosen name is written back unless it was "DefaultLang" from the start. Returns it.
std::string SelectLanguagePack(std::string_view name);

struct LanguagePackFile {
    std::string path;
    std::string name;  // [Setting] Language, GBK
};
// The packs of "Language/*.ini" with a non-empty display name, by file name, at most nine.
std::vector<LanguagePackFile> ListLanguagePacks();

// Fills g_languageNames from the packs and sets g_languageCommandId to the pack recorded in
// "langsetting.ini" (33009 when none matches). Returns the packs listed.
std::vector<LanguagePackFile> RefreshLanguageChoices();

// The language command: makes commandId the active language, records its name and selects
// the pack. False (nothing changed) for the active command or an unknown one.
bool SwitchLanguage(int commandId);

// Pack look-ups; empty while the built-in language is active or when the key is absent.
std::string PackDialogTitle(int dialogId);
std::string PackControlText(int dialogId, int controlId);
std::string PackMenuText(std::string_view key);
// The Qt locale of the active language ("zh_CN" for the built-in texts; a pack names its own
// with [Setting] Locale, and without one Qt keeps its English texts: empty).
std::string ActiveLanguageLocale();
// The tips of the day in the active language: the file in the program folder that the pack
// names as [Setting] Tips (a plain file name), else "tips.txt".
std::string ActiveTipsFile();
// The raw "String" value of an id (what LoadLangString falls back from), at most 199 bytes.
std::string PackString(int id);

// ---- menu-text rules (GBK) ----
// Removes the first "&" and returns the character after it (ASCII letters upper-cased; 0 when
// there is no "&"), then cuts the text at its first TAB.
char StripMnemonic(std::string& text);
// Puts "&" before the first occurrence of the mnemonic (ASCII case ignored, only at character
// starts so it never lands inside a double-byte character), or appends "(&M)" when the text has
// none. A mnemonic that is not ASCII leaves the text unchanged.
void AddMnemonic(std::string& text, char mnemonic);
// The mnemonic a pop-up text contributes to its children's path ("P" for a pop-up whose text
// is empty or starts with "_", which has no key of its own).
struct MenuPathStep {
    bool hasKey = false;
    char mnemonic = 0;
    std::string childPath;
};
MenuPathStep PopupPathStep(std::string_view builtinText, std::string_view parentPath);
