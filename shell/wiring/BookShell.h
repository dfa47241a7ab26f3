// Plugs the address book, quick connect and the language packs into the application shell.
#pragma once

class QMenuBar;

// Sets the shell's hooks: site look-up by name (command line, favourites, start and last site),
// the quick-connect (32804), address-book (32841) and language (33009..33018) commands, and the
// language selection at start-up. Call once before CVexalApp::InitInstance.
void InstallBookHooks();
// After the main frame built its menu bar: the language pop-up under the "I" pop-up, the
// built-in texts exported and the bar translated when a pack is active.
void InstallLanguageMenuInto(QMenuBar* menuBar);
// The commands above; true when id is one of them.
bool HandleBookCommand(int id);
bool IsBookCommand(int id);
