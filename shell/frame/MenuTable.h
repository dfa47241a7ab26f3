// The main menu, the bars' context menu and the tab menu as tables: one row per item, the
// nesting given by a level (0 a pop-up of the menu bar, 1 its items, 2 the items of a nested
// pop-up). A pop-up row has id 0; a separator has id 0 and no text. Texts are UTF-8.
#pragma once

#include "session/core/CommandIds.h"

struct MenuItemDef {
    int level;
    int id;
    const char* text;
    const char* shortcut = nullptr;  // shown and bound, in Qt's key sequence form
};

extern const MenuItemDef kMainMenu[];
extern const int kMainMenuCount;
extern const MenuItemDef kBarsMenu[];  // menu 294
extern const int kBarsMenuCount;
extern const MenuItemDef kTabMenu[];  // menu 207
extern const int kTabMenuCount;

class CMainFrame;

// Enabled and checked state of a command, asked before a menu is shown.
struct CommandState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// What each command of the menus, the bars and the session view's context menu does in the
// running program. The menu test walks every item of the real menus and holds the program to
// the command table: an item missing there, an Acts item that is greyed or does nothing visible,
// or a Greyed item that has become enabled all fail it, naming the row to change.
enum class CommandFate {
    Acts,  // enabled with an online session; the walk runs it and sees what it changed
    ActsAlone,  // enabled, not run by the walk (it ends or holds the program); why says where it is tried
    ByRule,  // enabled only in some states (a page, a second session, a setting); why gives the rule
    Greyed,   // waits for a piece of work not in the program yet, named in why; when that work
              // lands its row becomes Acts
    OffMenu,  // no item of the walked menus and bars: a key, a status pane, the tray menu or a
              // script reaches it
};

// The command table: one row per command id (or range of ids) that the menus, the bars, the
// keys, the panes and the scripts send, with all the frame knows of it.
struct CommandRow {
    int first;
    int last;  // a range of ids (favourites, languages, windows); first for one command
    CommandFate fate;
    const char* why;
    // The frame's handler; none: the application or a piece runs it, else the active view.
    void (*run)(CMainFrame& frame, int id) = nullptr;
    // The state; none: enabled while the application or a piece knows the command.
    CommandState (*state)(const CMainFrame& frame, int id) = nullptr;
    // A key or a script may ask for it while its item shows greyed: the state is asked again
    // before it runs.
    bool guarded = false;
};
using CommandFateRow = CommandRow;
// Every row: those of items first (kCommandFates, kCommandFateCount of them), then the OffMenu ones.
extern const CommandRow* const kCommands;
extern const int kCommandCount;
extern const CommandRow* const kCommandFates;
extern const int kCommandFateCount;
// The row of a command id, or nullptr.
const CommandRow* FindCommand(int id);
// The row of an item's command id, or nullptr (OffMenu rows are not items' rows).
const CommandRow* FindCommandFate(int id);
