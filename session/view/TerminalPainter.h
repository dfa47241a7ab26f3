// The painting of one view: the back buffer the screen's rows are painted into, its copy onto
// the window, the pace received screens are painted at, and the caret with its blinking. The
// view owns one and hands it its paints and repaints; the painter reads the screen, the cell
// layout and the site's colours from the view.
#pragma once

#include "platform/Timers.h"
#include "session/view/ViewLayout.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cmath>
#include <cstdint>

class CVexalView;
class QPaintEvent;
class QPainter;

// The painter's own timers.
constexpr std::uint32_t ID_TIMER_FRAME = 3004;   // received screens painted at display pace
constexpr std::uint32_t ID_TIMER_BUFFER = 3005;  // the back buffer of a view behind let go

class CTerminalPainter {
public:
    explicit CTerminalPainter(CVexalView& view);
    CTerminalPainter(const CTerminalPainter&) = delete;
    CTerminalPainter& operator=(const CTerminalPainter&) = delete;

    // ---- device pixels ----
    // The screen's device pixels per logical pixel that the fonts and the back buffer were made
    // for: the cells are laid out in logical pixels (mouse, caret, window sizes) and painted in
    // device pixels, each grid line on the device pixel nearest to it.
    double Ratio() const { return m_ratio; }
    void SetRatio(double ratio) { m_ratio = ratio; }
    int Device(int logical) const {
        return m_ratio == 1.0 ? logical : static_cast<int>(std::lround(logical * m_ratio));
    }
    // The narrowest column and the lowest row in device pixels: glyphs are sized to fit them.
    int DeviceColumn() const;
    int DeviceRowHeight() const;
    // A logical area grown to cover what painting at the device ratio may touch around it.
    QRect CoverAtRatio(const QRect& area) const;
    // A screen of another ratio (the window moved, the scale changed): fonts and buffer anew.
    void FollowPixelRatio();

    // ---- the back buffer ----
    bool HasBackBuffer() const { return !m_backBuffer.isNull(); }
    // The painted terminal area, with every received screen painted into it.
    const QImage& BackBuffer() {
        BuildBackBuffer();
        PaintPendingRows();
        return m_backBuffer;
    }
    // Sized to the terminal area and filled with the background.
    void CreateBackBuffer();
    // Makes a let-go back buffer again, every shown row painted from the screen model.
    void BuildBackBuffer();
    // A view behind the active one (or hidden) lets its back buffer go a little after it stops
    // being shown on top, so that quick switching does not paint the same screens again and
    // again. The screen model keeps what arrives meanwhile; the buffer is painted again in full
    // the first time the view is painted or its buffer read.
    static constexpr int kBufferReleaseMs = 2000;
    void SetOnTop(bool onTop);
    void LetBufferGoLater();

    // ---- rows ----
    // Columns left..right-1, absolute rows top..bottom, where they are dirty.
    void PaintLines(int left, int top, int right, int bottom);
    void InvalidateRows(int first = -1, int last = -1);
    // The rows marked dirty and painted again.
    void RepaintRect(int col1, int row1, int col2, int row2);
    // Received screens are painted at display pace: the emulator's repaint after a received
    // chunk is painted at once when no frame is under way, and otherwise gathered and painted
    // on the frame tick, so that a flood costs one repaint per frame however many chunks it
    // brings; the first tick after the data stopped paints the last screen.
    static constexpr int kFrameMs = 16;
    void PaceRepaint(int from, int to);
    // Paints the gathered rows now (before anything reads the back buffer).
    void PaintPendingRows();
    bool RepaintPending() const { return m_pendingFrom >= 0; }
    // Repaints of received screens so far (for the benchmarks).
    std::uint64_t FramesPainted() const { return m_framesPainted; }

    // ---- the window ----
    // Before a paint of the window: the back buffer made, every received screen painted in.
    void CatchUp(const QRegion& exposed);
    // The exposed part of the window from the back buffer (and the background around it).
    void PaintWindow(QPainter& p, const QPaintEvent& event);

    // ---- caret and blinking ----
    void SetCaretSize(CaretSize size) { m_caretSize = size; }
    CaretSize CaretSizeNow() const { return m_caretSize; }
    QRect CaretRect(int column, int absRow) const;
    bool CaretShown() const { return m_caretShown != 0; }
    int CaretColumn() const { return m_caretCell[0]; }
    int CaretRow() const { return m_caretCell[1]; }
    // Where the caret shows now (grown for the device ratio), or nothing.
    QRect ShownCaretArea() const;
    void DrawCaret(QPainter& p);
    // A steady caret follows the cursor.
    void UpdateCaret();
    // Blink ticks so far: even ticks change the phase of blinking cells.
    int BlinkCount() const { return m_blinkCount; }
    void SetBlinkCount(int count) { m_blinkCount = count; }
    // One tick of the blink timer: blinking cells in their next phase and the blinking caret
    // (when caretBlinks) inverted, straight on the window.
    void BlinkTick(bool caretBlinks);

private:
    CVexalView& m_view;
    CTimerTable m_timers;
    double m_ratio = 1.0;
    QImage m_backBuffer;  // null until first painted or read, and while let go
    bool m_onTop = true;
    void OnTimer(std::uint32_t id);
    void OnBufferTimer();
    // Where the back buffer's top left lands in the window, in device pixels from the window's
    // corner, and a device rectangle of the window as logical coordinates of the view.
    QPoint DeviceOrigin() const;
    QRectF LogicalOf(const QRect& deviceRect) const;

    void PaintRow(int absRow, int left, int right);
    // Paints a cell rectangle of the back buffer with a glyph glyphWidth wide, from its column
    // glyphLeft (a half of a double-byte glyph starts inside it), in palette colours fg on bg.
    void PaintCell(const QRect& cell, char32_t ch, int slot, bool wide, int glyphWidth,
                   int glyphLeft, int fg, int bg);
    // Asks for a paint of the part of area that the paint under way does not cover.
    void UpdateUnpainted(const QRect& area);
    QRegion m_paintingNow;  // the region of the paint under way, while it paints received rows
    // Paints the gathered rows and shows them.
    void PaintFrame();
    bool m_gatheringFrame = false;  // a frame is painted: what it changed is gathered here
    QRegion m_frameRegion;
    void OnFrameTimer();
    int m_pendingFrom = -1, m_pendingTo = -1;  // absolute rows waiting for the frame tick
    std::uint64_t m_framesPainted = 0;

    bool InvertOnWindow(const QRegion& region);
    CaretSize m_caretSize{2, -5};
    int m_blinkCount = 0;
    std::uint8_t m_caretShown = 0;
    int m_caretCell[2] = {-1, -1};  // column, absolute row
};
