/*
 * Works out the pixel geometry of the text grid from plain numbers: cell size, caret, grid origin,
 * and a grey for a colour. A cellWidth spans two columns, so a single column is half of it
 * throughout.
 */
#include "session/view/ViewLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// "Round" as the sizing code has always done it: add one half and truncate.
int RoundDiv(int num, int den) { return static_cast<int>(static_cast<double>(num) / den + 0.5); }

int SizeDiv(int num, int den, bool round) { return round ? RoundDiv(num, den) : num / den; }

}  // namespace

// Fixed fonts win over fitting to the window. A tiny window can yield zero sizes, which
// ClampCellMetrics raises.
CellMetrics ComputeCellMetrics(const CellMetricsInput& in) {
    CellMetrics out;
    if (in.fixedsys) {
        out.cellWidth = out.lineHeight = in.monospace ? 16 : in.fixedSysSize;
        return out;
    }
    if (in.fixFont) {
        out.cellWidth = out.lineHeight = in.fixFontSize;
        return out;
    }
    const int W = std::max(1, in.termWidth), H = std::max(1, in.termHeight);
    const int r = in.hwRatio;
    int column = 0, row = 0;
    if (r >= 1 && r <= 9) {
        if (in.tryFullScreenWhenMax) {
            // Two candidate line heights, one from the width and one from the height. For
            // 1000x600, 80x24 and ratio 2, hw is 2 * 13 = 26 and hh is 25.
            const int hw = r * RoundDiv(in.cx, W);
            const int hh = RoundDiv(in.cy, H);
            // A minimised or tiny window gives a zero side: there is no misfit to weigh, and
            // dividing by it would fault; take the smaller height, which always fits.
            if (hw == 0 || hh == 0) {
                row = std::min(hw, hh);
            } else {
                // Each error is the misfit on the other axis, relative to the line height. Here eh
                // is 40/25 = 1.6 and ew is 24/26 = 0.92, so 26 wins, though 24 lines then need 624
                // pixels; rounding may overshoot the window.
                const double eh = std::abs(in.cx - W * (hh / r)) / static_cast<double>(hh);
                const double ew = std::abs(in.cy - H * hw) / static_cast<double>(hw);
                row = eh < ew ? hh : hw;
            }
        } else {
            // Truncating keeps the grid inside the window: the same numbers give min(24, 25) = 24.
            row = std::min((in.cx / W) * r, in.cy / H);
        }
        column = row / r;
    } else {
        column = SizeDiv(in.cx, W, in.tryFullScreenWhenMax);
        row = SizeDiv(in.cy, H, in.tryFullScreenWhenMax);
    }
    out.cellWidth = 2 * column;
    out.lineHeight = row;
    return out;
}

// At least 2, so that half a cell is still one pixel.
CellMetrics ClampCellMetrics(CellMetrics m) {
    m.cellWidth = std::max(2, m.cellWidth);
    m.lineHeight = std::max(2, m.lineHeight);
    return m;
}

CaretSize ComputeCaretSize(int caretH, int caretW, const CellMetrics& m) {
    CaretSize c;
    // A negative setting means tenths of the cell: -2 with a line height of 24 gives 4.
    c.height = caretH >= 0 ? caretH : -caretH * m.lineHeight / 10;
    c.width = caretW >= 0 ? caretW : -caretW * m.cellWidth / 10;
    return c;
}

PixelRect CaretRectFor(int column, int screenRow, const CellMetrics& m, const CaretSize& caret,
                       bool caretCenter) {
    PixelRect r;
    if (caret.height == 0 || caret.width == 0) return r;
    const int R = m.lineHeight, h = caret.height;
    r.left = m.cellWidth * column / 2;
    r.right = r.left + caret.width;
    if (caretCenter) {
        // Line height 24 and caret 4 give 10 to 14 on row 0; an odd difference makes the caret one
        // pixel taller.
        r.top = R * screenRow + (R - h) / 2;
        r.bottom = R * (screenRow + 1) - (R - h) / 2;
    } else {
        r.top = R * screenRow + (R - h);
        r.bottom = R * (screenRow + 1);
    }
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

ViewOrigin ComputeViewOrigin(bool showCenter, int clientW, int clientH, int termWidth,
                             int termHeight, const CellMetrics& m) {
    ViewOrigin o;
    if (showCenter) {
        // A grid larger than the client area gets a negative origin, cutting both sides about
        // equally.
        o.x = (clientW - termWidth * m.cellWidth / 2) / 2;
        o.y = (clientH - termHeight * m.lineHeight) / 2;
    }
    return o;
}

std::uint32_t GreyOfColour(std::uint32_t bgr) {
    const int R = bgr & 0xFF, G = (bgr >> 8) & 0xFF, B = (bgr >> 16) & 0xFF;
    // The weighted brightness is inverted: black becomes white, and pure red becomes 255 - 76 =
    // 179.
    const std::uint32_t g = static_cast<std::uint32_t>(255 - (3 * R + 6 * G + B) / 10);
    return g | (g << 8) | (g << 16);
}
