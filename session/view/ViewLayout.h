// Geometry of the terminal view that needs no window: cell metrics from a client size, caret
// size and rectangle, the centring origin and the grey palette. The view feeds its members and
// options in; the frames use the same rules when they size a window to whole cells.
#pragma once

#include <cstdint>

struct CellMetricsInput {
    int cx = 0, cy = 0;  // client size in pixels
    int termWidth = 80, termHeight = 24;
    int hwRatio = 2;        // row height over column width; 0 or >= 10: independent
    bool fixedsys = false;  // the double-byte face is "Fixedsys"
    bool monospace = true;
    bool fixFont = false;
    int fixFontSize = 16;
    int fixedSysSize = 16;
    bool tryFullScreenWhenMax = false;
};

struct CellMetrics {
    int cellWidth = 16;  // two columns (one double-byte glyph)
    int lineHeight = 16;
};

// The sizes as computed, before the view raises each below 2 to 2 (callers sizing a frame
// want the raw values).
CellMetrics ComputeCellMetrics(const CellMetricsInput& in);
// The same, raised to the 2-pixel minimum the view keeps for its own members.
CellMetrics ClampCellMetrics(CellMetrics m);

struct CaretSize {
    int height = 2;
    int width = 0;
};
// Option values: positive pixels, negative tenths of the row height / two-column width.
CaretSize ComputeCaretSize(int caretH, int caretW, const CellMetrics& m);

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
};
// Caret rectangle of a cell in terminal-area pixels; screenRow is the row relative to the top.
PixelRect CaretRectFor(int column, int screenRow, const CellMetrics& m, const CaretSize& caret,
                       bool caretCenter);

struct ViewOrigin {
    int x = 0, y = 0;
};
ViewOrigin ComputeViewOrigin(bool showCenter, int clientW, int clientH, int termWidth,
                             int termHeight, const CellMetrics& m);

// 0x00BBGGRR colour to the complemented grey of the grey palette mode.
std::uint32_t GreyOfColour(std::uint32_t bgr);
