// What a click on the current BBS page would do: the page-state recognisers behind the
// view's mouse tracking. They read the screen through the emulator and hand back the cells
// to highlight, the pointer shape and the bytes a click sends; the view applies them.
// No widgets here, so every page kind is tested headless through the real emulator.
#pragma once

#include "session/emu/AnsiEmulator.h"
#include "session/view/ViewBbsDuties.h"

#include <string>
#include <string_view>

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
