// Applying language packs to windows: dialogs, menus, and the language menu itself.
//
// Dialog controls carry their control id as a dynamic property (SetControlId); menu actions
// carry their command id in QAction::data(). Menus remember their built-in texts when they are
// exported, so switching from one pack to another, or back to the built-in language, never
// leaves a text of the previous pack behind.
#pragma once

#include "session/core/DialogText.h"

#include <functional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class IniFile;

// Replaces the dialog's caption and every child's text that has a control id from the active
// pack; nothing while the built-in language is active. Call at the end of a dialog's set-up.
void TranslateDialog(QWidget* dialog, int dialogId);

// Replaces the texts of a menu tree (a QMenuBar or a QMenu) from the active pack file. path is
// the mnemonic path of the menu ("" for a menu bar or a pop-up's top).
void TranslateMenu(QWidget* menu, const std::string& path = {});
// Writes the built-in texts of a menu tree into "Language/defaultLang.ini", section "Menu",
// with exactly the keys TranslateMenu reads, and remembers them on the actions.
void ExportMenuStrings(QWidget* menu, const std::string& path = {});
// The same into a document of the caller (the pack tool collects everything in one file).
void ExportMenuStrings(QWidget* menu, const std::string& path, IniFile& into);
// A dialog's caption and control texts as the "Dialog" keys of a pack.
void ExportDialogStrings(QWidget* dialog, int dialogId, IniFile& into);
// The text an action shows with the built-in language.
std::string BuiltinMenuText(const QAction* action);

// The language pop-up: "默认语言(&D)" (33009), then one item per pack (33010..), each checked
// while it is the active language. Built from RefreshLanguageChoices(). Choosing an item calls
// onCommand with its command id.
QMenu* BuildLanguageMenu(QWidget* parent, std::function<void(int)> onCommand);

// What the main frame does with its menu bar when it is created: deletes the old
// "defaultLang.ini", builds the language pop-up and appends it as "&Language" to the pop-up
// whose mnemonic is "I" (the end of the bar when there is none), exports the built-in texts
// and translates the bar when a pack is active. Returns the language pop-up.
QMenu* InstallLanguageMenu(QMenuBar* menuBar, std::function<void(int)> onCommand);

// Qt's own texts (standard buttons, file dialogs) in the active language: Qt's translation
// for ActiveLanguageLocale() replaces the one loaded before; none is loaded when the locale
// is empty or Qt has no translation for it. True when one is in force.
bool LoadQtTranslations();

// The language command (33009..33018): switches and translates the menu bar again. False when
// nothing changed.
bool OnLanguageCommand(int commandId, QMenuBar* menuBar, QMenu* languageMenu);
