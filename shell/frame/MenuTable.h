// The main menu, the bars' context menu and the tab menu as tables: one row per item, the
// nesting given by a level (0 a pop-up of the menu bar, 1 its items, 2 the items of a nested
// pop-up). A pop-up row has id 0; a separator has id 0 and no text. Texts are UTF-8.
#pragma once

struct MenuItemDef {
    int level;
    int id;
    const char* text;
    const char* shortcut = nullptr;  // shown and bound, in Qt's key sequence form
};

extern const MenuItemDef kMainMenu[];
extern const int kMainMenuCount;
extern const MenuItemDef kBarsMenu[];   // menu 294
extern const int kBarsMenuCount;
extern const MenuItemDef kTabMenu[];    // menu 207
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
    Acts,       // enabled with an online session; the walk runs it and sees what it changed
    ActsAlone,  // enabled, not run by the walk (it ends or holds the program); why says where it is tried
    ByRule,     // enabled only in some states (a page, a second session, a setting); why gives the rule
    Greyed,     // waits for a piece of work not in the program yet, named in why; when that work
                // lands its row becomes Acts
    OffMenu,    // no item of the walked menus and bars: a key, a status pane, the tray menu or a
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

// Command ids of the shell.
enum ShellCommandId : int {
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_TIP_OF_DAY = 32837,
    ID_TIP_OF_DAY_OLD = 106,
    ID_QUICK_CONNECT = 32804,
    ID_ADDRESS_BOOK = 32841,
    ID_RECONNECT = 32808,
    ID_OPEN_TERMINAL_FILE = 32779,
    ID_WINDOW_1 = 32911,
    ID_WINDOW_9 = 32919,
    ID_NEXT_WINDOW = 32947,
    ID_NEXT_WINDOW_KEY = 32948,
    ID_PREV_WINDOW = 32950,
    ID_TAB_LEFT = 34204,
    ID_TAB_RIGHT = 34205,
    ID_VIEW_BBS_BAR = 32831,
    ID_VIEW_SWITCH_BAR = 32772,
    ID_VIEW_ASCII_BAR = 32970,
    ID_VIEW_STATUS_BAR = 32953,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_CUSTOM_BAR = 32893,
    ID_VIEW_MENU_BAR = 34201,
    ID_ALWAYS_ON_TOP = 34207,
    ID_SCRIPT_PANE = 118,
    ID_OPTIONS_RELOAD = 32971,
    ID_OPTIONS_SAVE = 33001,
    ID_OPTIONS_AUTOSAVE = 33002,
    ID_SYSTEM_OPTIONS = 32784,
    ID_ALPHA_DOWN = 32988,
    ID_ALPHA_UP = 32989,
    ID_LOCK_SCREEN = 32856,
    ID_FAVORITE_FIRST = 34101,
    ID_FAVORITE_LAST = 34111,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_CHECK_UPDATE = 32960,
    ID_QUERY_IP = 32910,
    ID_CUSTOMIZE_KEYS = 32883,
    ID_CAPTURE_TO_FILE = 32786,
    ID_RUN_SCRIPT = 32888,
    ID_STOP_SCRIPT = 32894,
    ID_DOWNLOAD_TOOL = 32891,
    ID_PASTE_ATTACHMENT = 32777,
    ID_MESSAGE_HISTORY = 32827,
    ID_CHAT_HELPER = 34212,
    ID_SHOW_PICTURES = 32954,
    ID_KEY_F10 = 32864,
    ID_CUSTOM_EDIT = 34009,
    ID_ADDRESS_BOX = 32959,
    ID_ADDRESS_GO = 32958,
    ID_ADDRESS_FOCUS = 32972,
    ID_UPLOAD_ONE_FILE = 34007,
    ID_CUSTOM_EDIT_BUTTON = 32892,
    ID_KEY_F1 = 32865,
    ID_TOGGLE_EDITOR = 32792,
    ID_POST_ARTICLE = 32820,
    ID_BOARD_SEARCH = 32906,
    ID_SELECT_RECT = 32782,
    ID_IP_MARKING = 32987,
    ID_SHOW_CENTER = 32903,
    ID_SHOW_TOP_LEFT = 32904,
    ID_BOLD_FONT = 33003,
    ID_COLOUR_COPY_PASTE = 34203,
    ID_AUTO_COPY = 32866,
    ID_FULL_SCREEN = 32884,
    ID_POST_LOG = 34211,
    ID_REINIT_PYTHON = 32923,
    ID_RESTORE_WINDOW = 32946,
    ID_HELP_PAGE = 32795,
    ID_TIPS_PAGE = 32978,
    ID_FAQ_PAGE = 32949,
    ID_HOME_PAGE = 32966,
    ID_FORUM_PAGE = 34001,
    ID_CONTACT_PAGE = 34008,
    ID_BARS_SMALLEST = 34208,     // every bar and the menu bar hidden
    ID_BARS_LARGEST = 34209,      // every bar and the menu bar shown
    ID_BARS_STATUS_ONLY = 34210,  // only the status bar, and the menu bar
};
