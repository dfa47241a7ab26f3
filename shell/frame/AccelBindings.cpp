/*
 * Gives the main frame's commands their keys and the names they are listed under.
 * BuildAccelerators walks the menu table, registers each bound command with the manager under a
 * path such as pop-up/item, adds the fixed and numbered keys, and then loads the user's own
 * bindings. The manager hands finished tables back through a callback, and ApplyTableToFrame turns
 * them into Qt shortcuts. ShownCommandNames walks the same rows to map the registered names to
 * those of the active language, so both walks must build the built-in names alike.
 */
#include "shell/frame/AccelBindings.h"

#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "settings/LangPack.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "session/core/CommandIds.h"

#include <QAction>

#include <set>

namespace {

// Short flag names that keep the tables below readable: V | C | S is a virtual key with Ctrl and
// Shift.
constexpr std::uint8_t V = kAccelVirtKey;
constexpr std::uint8_t R = kAccelVirtKey | kAccelNoInvert;  // the resource's entries
constexpr std::uint8_t C = kAccelControl;
constexpr std::uint8_t A = kAccelAlt;
constexpr std::uint8_t S = kAccelShift;

constexpr std::uint16_t kVkReturn = 0x0D, kVkTab = 0x09, kVkInsert = 0x2D, kVkPrior = 0x21,
                        kVkNext = 0x22;
// The other function keys are written as offsets from F1: kVkF1 + 4 is F5 and kVkF1 + 9 is F10.
constexpr std::uint16_t kVkF1 = 0x70, kVkAdd = 0x6B, kVkSubtract = 0x6D;

// A command's name in the key editor: a key's own name, or a text of the string table.
struct FixedBinding {
    std::uint8_t fVirt;
    std::uint16_t cmdId;
    std::uint16_t key;
    const char* keyName;  // ASCII; null when the name is the string's
    int stringId;
    bool locked;
};

// A row has either a key name or a string number. Rows with string number 0 get no entry in
// ShownCommandNames.
const FixedBinding kFixedBindings[] = {
    {V, ID_KEY_F1, kVkF1, "F1", 0, true},
    {V, ID_KEY_F10, kVkF1 + 9, "F10", 0, true},
    {V | C, ID_NEXT_WINDOW_KEY, kVkTab, "Ctrl-Tab", 0, true},
    {V | C | S, ID_PREV_WINDOW, kVkTab, "Ctrl-Shfit-Tab", 0, true},
    {V | A, ID_ADDRESS_FOCUS, 'D', nullptr, 61541, false},
    {V, ID_POST_ARTICLE, kVkF1 + 4, nullptr, 61542, false},
    {V, ID_REPLY_ARTICLE, kVkF1 + 5, nullptr, 61543, false},
    {V, ID_FINISH_POST, kVkF1 + 6, nullptr, 61544, false},
    {V | C, ID_ALPHA_DOWN, kVkAdd, nullptr, 61545, false},
    {V | C, ID_ALPHA_UP, kVkSubtract, nullptr, 61546, false},
};

// The names of the favourite sites' and the windows' commands, each followed by its number.
constexpr int kFavouriteNameText = 61547, kWindowNameText = 61548;
// Ten favourites use the digits 1 to 9 and then 0; nine windows use 1 to 9.
constexpr int kFavouriteCount = 10, kWindowCount = 9;

// Used both to register a command and as the key of its shown name, so the two cannot drift apart.
std::string BuiltinName(const FixedBinding& fixed) {
    return fixed.keyName ? std::string(fixed.keyName) : BuiltinString(fixed.stringId);
}

std::string Gbk(const char* utf8) { return QStringToGbk(QString::fromUtf8(utf8)); }

// The top-level pop-ups whose commands are bound: all but the last (help).
int LastBoundPopup() {
    // Returns a row index, not a count. With top-level rows at 0, 12 and 30 it gives 30, and
    // callers looping while i is below that handle the pop-ups at 0 and 12.
    int lastPopup = 0;
    for (int i = 0; i < kMainMenuCount; ++i)
        if (kMainMenu[i].level == 0) lastPopup = i;
    return lastPopup;
}

// A command's name as far as it has come: the built-in one and the one the active language
// shows, with the pack's menu key path of the pop-up it is in.
struct NamePath {
    // builtin stays the same in every language and serves as the lookup key; shown is the text for
    // display.
    std::string builtin, shown, keyPath;
};

// The part a menu item adds to the names: its text without its "&" and accelerator, the
// pack's text for key when it has one.
std::string NamePart(const std::string& builtinText, const std::string& key) {
    // An empty key skips the pack, which is how callers ask for the built-in text alone. A key the
    // pack has no text for ends up the same way.
    std::string text = key.empty() ? std::string() : PackMenuText(key);
    if (text.empty()) text = builtinText;
    StripMnemonic(text);
    return text;
}

// The path a pop-up hands to its items, as TranslateMenu keys it.
NamePath PopupNamePath(const NamePath& parent, const std::string& builtinText, bool topLevel) {
    const MenuPathStep step = PopupPathStep(builtinText, parent.keyPath);
    std::string key;
    // With the parent path "F" and the mnemonic E the key is "SUB_FE"; without a mnemonic it is
    // "SUB_F". If the step has no key, the shown name falls back to the built-in text.
    if (step.hasKey)
        key = "SUB_" + parent.keyPath +
              (step.mnemonic ? std::string(1, step.mnemonic) : std::string());
    // A top-level name starts the path without a slash, matching the stripped text
    // BuildAccelerators passes to AddMenuCommands.
    const std::string separator = topLevel ? "" : "/";
    return {parent.builtin + separator + NamePart(builtinText, {}),
            parent.shown + separator + NamePart(builtinText, key), step.childPath};
}

// Walks the rows of one pop-up (from `from` while deeper than `level`): a pop-up inside it goes
// to enter, which walks it and returns the row after it; a command goes to command.
template <class EnterPopup, class Command>
int WalkPopup(int from, int level, EnterPopup enter, Command command) {
    int i = from;
    // The first row at `level` or above ends the pop-up and is left for the caller. For levels 1,
    // 2, 1, 0 walked from the first row at level 0, the walk returns the index of the last row.
    while (i < kMainMenuCount && kMainMenu[i].level > level) {
        const MenuItemDef& item = kMainMenu[i];
        // Rows without text have nothing to name; they are passed over without ending the pop-up.
        if (!item.text) {
            ++i;
        } else if (item.id == 0) {
            // enter must return a row beyond i, or this loop would not end. Both callers start
            // their nested walk at row + 1.
            i = enter(i, item);
        } else {
            command(item);
            ++i;
        }
    }
    return i;
}

// The shown names of one pop-up's commands, keyed as AddMenuCommands names them.
int CollectShownNames(int from, int level, const NamePath& path,
                      std::map<std::string, std::string>& out) {
    return WalkPopup(
        from, level,
        [&](int row, const MenuItemDef& item) {
            // Passing the pop-up's own level makes the nested walk stop at its next sibling.
            return CollectShownNames(row + 1, item.level,
                                     PopupNamePath(path, Gbk(item.text), false), out);
        },
        [&](const MenuItemDef& item) {
            const std::string text = Gbk(item.text);
            // The pack knows a command's text by its decimal id, while a pop-up is looked up by
            // its mnemonic path. The map key uses only built-in text.
            out[path.builtin + "/" + NamePart(text, {})] =
                path.shown + "/" + NamePart(text, std::to_string(item.id));
        });
}

// Registers the command items of one pop-up (rows from `from` while deeper than `level`).
int AddMenuCommands(CAcceleratorManager& manager, int from, int level, const std::string& path) {
    // Must give the same text as the built-in half of PopupNamePath and CollectShownNames, or the
    // shown name would not be found.
    const auto nameOf = [&](const MenuItemDef& item) {
        std::string text = Gbk(item.text);
        StripMnemonic(text);
        return path + "/" + text;
    };
    return WalkPopup(
        from, level,
        [&](int row, const MenuItemDef& item) {
            return AddMenuCommands(manager, row + 1, item.level, nameOf(item));
        },
        [&](const MenuItemDef& item) {
            const auto id = static_cast<std::uint16_t>(item.id);
            const std::string name = nameOf(item);
            // A command that gets no entry from the frame table is still registered by name, with
            // no key passed.
            if (!manager.AddFromFrameTable(id, name, false)) manager.AddCommand(id, name);
        });
}

// Translates a virtual key code to a Qt key. keypad is set on every path, and 0 means there is no
// counterpart in the table.
int QtKeyOf(std::uint16_t vk, bool& keypad) {
    keypad = false;
    // Digits and capital letters have the same values in both numberings, so they pass through.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    // Covers F1 to F24: 0x74 is 4 past F1 and becomes Qt::Key_F5.
    if (vk >= kVkF1 && vk <= kVkF1 + 23) return Qt::Key_F1 + (vk - kVkF1);
    // Keypad digits share Qt's codes with the main row, so only the flag tells them apart: 0x65
    // becomes Qt::Key_5 with keypad set.
    if (vk >= 0x60 && vk <= 0x69) {
        keypad = true;
        return Qt::Key_0 + (vk - 0x60);
    }
    struct Pair {
        std::uint16_t vk;
        int qt;
        bool keypad;
    };
    static const Pair pairs[] = {
        {0x08, Qt::Key_Backspace, false},   {kVkTab, Qt::Key_Tab, false},
        {kVkReturn, Qt::Key_Return, false}, {0x13, Qt::Key_Pause, false},
        {0x1B, Qt::Key_Escape, false},      {0x20, Qt::Key_Space, false},
        {kVkPrior, Qt::Key_PageUp, false},  {kVkNext, Qt::Key_PageDown, false},
        {0x23, Qt::Key_End, false},         {0x24, Qt::Key_Home, false},
        {0x25, Qt::Key_Left, false},        {0x26, Qt::Key_Up, false},
        {0x27, Qt::Key_Right, false},       {0x28, Qt::Key_Down, false},
        {0x2A, Qt::Key_Print, false},       {0x2C, Qt::Key_Print, false},
        {kVkInsert, Qt::Key_Insert, false}, {0x2E, Qt::Key_Delete, false},
        {0x6A, Qt::Key_Asterisk, true},     {kVkAdd, Qt::Key_Plus, true},
        {kVkSubtract, Qt::Key_Minus, true}, {0x6E, Qt::Key_Period, true},
        {0x6F, Qt::Key_Slash, true},        {0x90, Qt::Key_NumLock, false},
        {0x91, Qt::Key_ScrollLock, false},  {0x2F, Qt::Key_Help, false},
        {0x0C, Qt::Key_Clear, false},
    };
    for (const Pair& pair : pairs)
        if (pair.vk == vk) {
            keypad = pair.keypad;
            return pair.qt;
        }
    return 0;
}

// Replaces the frame's command shortcuts by the table; the first entry of a key wins, as in an
// accelerator table.
bool ApplyTableToFrame(CMainFrame* frame, const std::vector<AccelEntry>& table) {
    if (!frame) return false;
    // Clears the old keys first, so a command that no longer appears in the table does not keep
    // its shortcut. Child actions whose data is 0 are not commands and keep theirs.
    for (QAction* action : frame->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (action->data().toInt() != 0) action->setShortcuts({});
    // Grouped by command because setShortcuts replaces the whole list: ID_EDIT_COPY has both Alt+C
    // and Ctrl+Insert in the default table and needs them set together.
    std::map<int, QList<QKeySequence>> keys;
    std::set<QKeySequence> taken;
    for (const AccelEntry& entry : table) {
        const QKeySequence sequence = AccelToKeySequence(entry.fVirt, entry.key);
        // Qt treats a sequence held by two enabled actions as ambiguous and triggers neither, so
        // later duplicates are dropped here.
        if (sequence.isEmpty() || !taken.insert(sequence).second) continue;
        keys[entry.cmdId].push_back(sequence);
    }
    for (const auto& [id, sequences] : keys) {
        QAction* action = frame->CommandAction(id, QString());
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::WindowShortcut);
        // An action's shortcut works only when the action belongs to a widget, hence the frame
        // takes it in.
        frame->addAction(action);
    }
    return true;
}

}  // namespace

CAcceleratorManager& AppAccelManager() {
    static CAcceleratorManager manager;
    return manager;
}

// One command may have several rows, one for each key. Among rows with the same key the order
// matters, since ApplyTableToFrame keeps the first.
std::vector<AccelEntry> DefaultFrameTable() {
    return {
        {R | A, 'A', ID_ADDRESS_BOOK},
        {R | C | S, 'B', ID_GREY_PALETTE},
        {R | A, 'C', ID_EDIT_COPY},
        {R | C, kVkInsert, ID_EDIT_COPY},
        {R | C | S, 'C', ID_COPY_COLOUR},
        {R | A, 'D', ID_POST_LOG},
        {R | A, 'G', kCmdSiteProperties},
        {R | A, 'K', ID_CUSTOMIZE_KEYS},
        {R | A, 'L', ID_LOCK_SCREEN},
        {R | A, 'M', ID_VIEW_MENU_BAR},
        {R | A, 'O', ID_SYSTEM_OPTIONS},
        {R | A, 'P', ID_SHOW_PICTURES},
        {R | A, 'Q', ID_QUICK_CONNECT},
        {R | A, 'R', ID_RECONNECT},
        {R | C | S, 'R', ID_SELECT_RECT},
        {R | A, 'S', ID_OPTIONS_RELOAD},
        {R | A, 'V', ID_EDIT_PASTE},
        {R | S, kVkInsert, ID_EDIT_PASTE},
        {R | C | S, 'V', ID_PASTE_COLOUR},
        {R, kVkF1 + 1, kCmdMarkAllRead},
        {R, kVkF1 + 2, ID_BOARD_SEARCH},
        {R, kVkF1 + 3, kCmdDownloadArticle},
        {R | C, kVkF1 + 3, ID_FILE_CLOSE},
        {R, kVkF1 + 4, ID_POST_ARTICLE},
        {R | C, kVkF1 + 4, kCmdRepairGarbled},
        {R, kVkF1 + 7, kCmdQuickPaste},
        {R | S, kVkNext, ID_SCROLL_PAGE_DOWN},
        {R | S, kVkPrior, ID_SCROLL_PAGE_UP},
        {R | A, kVkReturn, ID_FULL_SCREEN},
        {R | A, 'X', ID_QUICK_LEAVE},
    };
}

QKeySequence AccelToKeySequence(std::uint8_t fVirt, std::uint16_t key) {
    bool keypad = false;
    int qtKey = QtKeyOf(key, keypad);
    // An unknown key gives an empty sequence, which ApplyTableToFrame skips.
    if (!qtKey) return {};
    int modifiers = 0;
    if (fVirt & kAccelControl) modifiers |= Qt::CTRL;
    if (fVirt & kAccelAlt) modifiers |= Qt::ALT;
    if (fVirt & kAccelShift) {
        modifiers |= Qt::SHIFT;
        if (qtKey == Qt::Key_Tab)
            qtKey = Qt::Key_Backtab;  // what the toolkit reports for Shift+Tab
    }
    // For Ctrl with kVkAdd this gives Ctrl + keypad + Key_Plus, so the plus key of the main block
    // does not match.
    if (keypad) modifiers |= Qt::KeypadModifier;
    return QKeySequence(qtKey | modifiers);
}

void BuildAccelerators(CMainFrame* frame, CAcceleratorManager& manager) {
    // The frame is captured as a bare pointer here and in the table callback, so it must outlive
    // their use.
    g_accelErrorSink = [frame](const char* text) { ShellMessageBox(frame, text); };
    InstallKeyNameLookup();
    manager.SetOwner(
        [frame](const std::vector<AccelEntry>& table) { return ApplyTableToFrame(frame, table); },
        [] { return DefaultFrameTable(); }, true);
    // Joined without a separator, so g_programDir has to end in one. It is set before
    // LoadUserBindings, which is given no path.
    manager.m_path = g_programDir + "user/myaccel.dat";

    const int lastPopup = LastBoundPopup();
    // There is no increment: AddMenuCommands returns the next top-level row, and that drives the
    // loop.
    for (int i = 0; i < lastPopup;) {
        std::string path = Gbk(kMainMenu[i].text);
        StripMnemonic(path);
        i = AddMenuCommands(manager, i + 1, 0, path);
    }

    for (const FixedBinding& fixed : kFixedBindings)
        manager.AddAccel(fixed.fVirt, fixed.cmdId, fixed.key, BuiltinName(fixed), fixed.locked);
    const std::string favourite = BuiltinString(kFavouriteNameText);
    // n % 10 puts the tenth favourite on Alt+0, while its command is ID_FAVORITE_FIRST + 9 and its
    // name still ends in 10.
    for (int n = 1; n <= kFavouriteCount; ++n)
        manager.AddAccel(V | A, static_cast<std::uint16_t>(ID_FAVORITE_FIRST + n - 1),
                         static_cast<std::uint16_t>('0' + n % 10), favourite + std::to_string(n),
                         false);
    const std::string window = BuiltinString(kWindowNameText);
    for (int n = 1; n <= kWindowCount; ++n)
        manager.AddAccel(V | C, static_cast<std::uint16_t>(ID_WINDOW_1 + n - 1),
                         static_cast<std::uint16_t>('0' + n), window + std::to_string(n), false);

    // The order matters: the defaults are saved from the bindings registered above, before the
    // user's file is read on top of them.
    manager.RebuildTable();
    manager.SaveDefaults();
    if (!manager.LoadUserBindings()) ShellMessageBox(frame, "Loading User accelerators failed !!");
}

std::map<std::string, std::string> ShownCommandNames() {
    std::map<std::string, std::string> names;
    // With the built-in language the registered names are already the shown ones, so the map stays
    // empty.
    if (g_languageCommandId == kLanguageBuiltinCommand) return names;
    const int lastPopup = LastBoundPopup();
    for (int i = 0; i < lastPopup;)
        i = CollectShownNames(i + 1, 0, PopupNamePath({}, Gbk(kMainMenu[i].text), true), names);
    for (const FixedBinding& fixed : kFixedBindings)
        if (fixed.stringId) names[BuiltinName(fixed)] = LoadLangString(fixed.stringId);
    // The number is appended to both texts just as at registration, so each key equals the name
    // the manager was given.
    for (int n = 1; n <= kFavouriteCount; ++n)
        names[BuiltinString(kFavouriteNameText) + std::to_string(n)] =
            LoadLangString(kFavouriteNameText) + std::to_string(n);
    for (int n = 1; n <= kWindowCount; ++n)
        names[BuiltinString(kWindowNameText) + std::to_string(n)] =
            LoadLangString(kWindowNameText) + std::to_string(n);
    return names;
}
