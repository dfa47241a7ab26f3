// The application's key bindings: the commands of the main menu registered by their menu path,
// the built-in and default bindings, the user's file, and the bindings made the main frame's
// shortcuts so that they reach the commands before the terminal view sees the key.
#pragma once

#include "shell/keys/AccelManager.h"

#include <QKeySequence>

#include <map>
#include <string>

class CMainFrame;

// The application's manager (written back at exit).
CAcceleratorManager& AppAccelManager();

// Start-up: registers the menu commands, adds the fixed bindings, remembers the defaults and
// reads the user's file (a damaged file gets a message and the defaults stay).
void BuildAccelerators(CMainFrame* frame, CAcceleratorManager& manager = AppAccelManager());

// The names the key editor shows in the active language, keyed by the built-in names the
// manager knows the commands by: a menu command's path in the pack's menu texts, the other
// commands' names from the string table. Empty for the built-in language; a name it lacks (a
// user's own command) is shown as it stands.
std::map<std::string, std::string> ShownCommandNames();

// The frame's accelerator resource: the bindings a fresh install starts with.
std::vector<AccelEntry> DefaultFrameTable();

// A binding as a key sequence of the toolkit; an empty sequence when the key has none.
QKeySequence AccelToKeySequence(std::uint8_t fVirt, std::uint16_t key);
