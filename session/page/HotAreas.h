// What a click on the current BBS page would do: the page-state recognisers behind the
// view's mouse tracking. They read the screen through the emulator and hand back the cells
// to highlight, the pointer shape and the bytes a click sends; the view applies them.
// No widgets here, so every page kind is tested headless through the real emulator.
#pragma once

#include "session/emu/AnsiEmulator.h"
#include "session/page/HotCursors.h"

#include <string>
#include <string_view>

class CViewSTatus;

// The page and site facts the hot-area recognisers decide on.
struct HotAreaPage {
    const CAnsiEmulator* emu = nullptr;
    const CViewSTatus* status = nullptr;  // menu items
    int state = 0;                        // BbsPageState (13: set by a script's status hook)
    int subState = 0;
    int siteKind = 1;         // 1 FireBird, 2 Maple, 3 KBS, 4 YTHT, 5 LILY
    char enter = '\r';        // first byte of the site's Enter text
    bool clickUser = true;    // ClickUser: a user id in a board list is its own area
    bool kbsPreview = false;  // the KBS board list shows its preview below row 12
};

// What the recogniser found under the mouse. rect uses screen rows; right is exclusive.
struct HotAreaResult {
    bool hasArea = false;
    TermRect rect;
    bool block = true;
    bool actionSet = false;  // false: the view keeps its current action (chat pages)
    std::string action;
    int cursor = kCursorArrow;
};

// The recogniser of the page state at a cell (screen row; the row just below the screen
// counts in the list and article states). True when it set an area.
bool FindPageHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);

// Single recognisers, exposed for the dispatcher and the tests.
bool FindMenuHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);
bool FindListHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);
bool FindArticleHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);
bool FindArticleEndHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);
bool FindPromptHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out);

// The keys that move the BBS editor's cursor from (cursorCol, cursorRow) to (column, row);
// empty when the cell is outside the editing area. dbcsWrap: the host handles GBK pairs
// itself, so the keys are bracketed by Ctrl-R Ctrl-P.
std::string EditorCursorKeys(int column, int row, int cursorCol, int cursorRow, int cols, int rows,
                             bool dbcsWrap);

// Case-sensitive search that only matches at character starts of GBK text; npos when none.
std::size_t FindGbk(std::string_view haystack, std::string_view needle, std::size_t from = 0);
