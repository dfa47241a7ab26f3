// The system options sheet, "系统参数设置", and the one-page wrap settings sheet of a paste.
#pragma once

#include <functional>
#include <string>

class QWidget;

extern int g_optionsPageIndex;  // page active when the options sheet last closed

// What OK of the options sheet tells the rest of the program; an unset hook is skipped.
struct OptionsSheetHooks {
    // The boss or the summon hot key changed: write the texts where every instance reads
    // them and have every instance (this one too) register its hot keys again.
    std::function<void(const std::string& bossText, const std::string& summonText)> hotKeysChanged;
    // The options are in force: the main frame applies them to its tabs, scripting and every
    // open session, then the window transparency.
    std::function<void()> optionsApplied;
    // Whether several instances may run is the byte every start reads from the block all
    // instances share: the general page shows it from there and OK puts it there at once.
    // Unset: the page edits the option alone.
    std::function<bool()> allowMultiInForce;
    std::function<void(bool allow)> setAllowMulti;
};
extern OptionsSheetHooks g_optionsSheetHooks;

// Runs the sheet (the main frame's command 32784). Cancel changes nothing; OK stores every
// page, announces changed hot keys, applies the options and saves them when AutoSaveConfig
// is on.
void ShowOptionsSheet(QWidget* parent = nullptr);

// The editing page alone; true when closed with OK (the page then stored its options).
bool AskWrapSettings(QWidget* parent = nullptr);
