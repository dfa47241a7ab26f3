// Frame pieces are drawn, not taken from a face. Faces draw them at their em, each in its own
// way: some faces' double-line corners do not reach their lines and their tees stand off the
// lines' places, and an outline scaled to a small cell blurs the two strokes of a double line
// into one band. Drawn to whole device pixels from one set of stroke places per cell size,
// every piece meets its neighbours and a double line keeps its gap at every scale.
#include "session/view/FrameShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

enum class Weight { None, Light, Heavy, Double };

struct Arms {
    Weight up, right, down, left;
};

// The arms of each piece from U+2500 on, as four letters (up, right, down, left): ' ' none,
// 'l' light, 'h' heavy, 'd' double. Empty for the dashed lines, the arcs and the diagonals,
// which are drawn apart.
constexpr const char* kArms[0x80] = {
    " l l", " h h", "l l ", "h h ", "",     "",     "",     "",      // 2500
    "",     "",     "",     "",     " ll ", " hl ", " lh ", " hh ",  // 2508
    "  ll", "  lh", "  hl", "  hh", "ll  ", "lh  ", "hl  ", "hh  ",  // 2510
    "l  l", "l  h", "h  l", "h  h", "lll ", "lhl ", "hll ", "llh ",  // 2518
    "hlh ", "hhl ", "lhh ", "hhh ", "l ll", "l lh", "h ll", "l hl",  // 2520
    "h hl", "h lh", "l hh", "h hh", " lll", " llh", " hll", " hlh",  // 2528
    " lhl", " lhh", " hhl", " hhh", "ll l", "ll h", "lh l", "lh h",  // 2530
    "hl l", "hl h", "hh l", "hh h", "llll", "lllh", "lhll", "lhlh",  // 2538
    "hlll", "llhl", "hlhl", "hllh", "hhll", "llhh", "lhhl", "hhlh",  // 2540
    "lhhh", "hlhh", "hhhl", "hhhh", "",     "",     "",     "",      // 2548
    " d d", "d d ", " dl ", " ld ", " dd ", "  ld", "  dl", "  dd",  // 2550
    "ld  ", "dl  ", "dd  ", "l  d", "d  l", "d  d", "ldl ", "dld ",  // 2558
    "ddd ", "l ld", "d dl", "d dd", " dld", " ldl", " ddd", "ld d",  // 2560
    "dl l", "dd d", "ldld", "dldl", "dddd", "",     "",     "",      // 2568
    "",     "",     "",     "",     "   l", "l   ", " l  ", "  l ",  // 2570
    "   h", "h   ", " h  ", "  h ", " h l", "l h ", " l h", "h l ",  // 2578
};

Weight WeightOf(char letter) {
    switch (letter) {
    case 'l': return Weight::Light;
    case 'h': return Weight::Heavy;
    case 'd': return Weight::Double;
    default: return Weight::None;
    }
}

// Pixels from .. to (exclusive) along one axis of the cell.
struct Span {
    int from, to;
};

// Where strokes lie across one axis of a cell: a light stroke about the middle, a heavy one
// twice as thick, and the two strokes of a double line one stroke's width either side of it.
struct Places {
    int t, a;
    Places(int size, int thick) : t(thick), a((size - thick) / 2) {}
    Span Light() const { return {a, a + t}; }
    Span Heavy() const { return {a - t / 2, a + t + (t + 1) / 2}; }
    Span First() const { return {a - t, a}; }  // the double line's stroke on the side of 0
    Span Second() const { return {a + t, a + 2 * t}; }
    Span Hull() const { return {a - t, a + 2 * t}; }
    Span Of(Weight w) const { return w == Weight::Heavy ? Heavy() : Light(); }
};

// The stroke width of a cell that is `height` device pixels high.
int StrokeWidth(int height) { return std::max(1, static_cast<int>(std::lround(height / 16.0))); }

void FillSpans(QPainter& p, Span x, Span y, int w, int h) {
    const int x0 = std::max(0, x.from), x1 = std::min(w, x.to);
    const int y0 = std::max(0, y.from), y1 = std::min(h, y.to);
    if (x1 > x0 && y1 > y0) p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), Qt::white);
}

// How far toward the middle one stroke of an arm runs: through the band this returns, of the
// axis the arm runs along. side0 and side1 are the arms across it (on the side of that axis's
// 0 and on the other), opposite the arm in line with it; a double arm's stroke lies on side
// `strokeSide` of it.
Span Reach(const Places& along, bool towardZero, Weight own, Weight opposite, Weight side0,
           Weight side1, int strokeSide) {
    const bool double0 = side0 == Weight::Double, double1 = side1 == Weight::Double;
    if (!double0 && !double1)
        return side0 == Weight::Heavy || side1 == Weight::Heavy ? along.Heavy() : along.Light();
    const Span nearStroke = towardZero ? along.First() : along.Second();
    // Double meets double: a stroke turns into the stroke across it on its own side (the inner
    // corner), or runs on round the outside.
    if (own == Weight::Double)
        return (strokeSide == 0 ? double0 : double1) ? nearStroke : along.Hull();
    // A single line stops at a double line that crosses it, runs on through a double line that
    // ends on it, and covers the double line's width where the two make a corner.
    if (double0 && double1) return nearStroke;
    return opposite != Weight::None ? along.Light() : along.Hull();
}

void DrawArms(const Arms& arms, int w, int h, int t, QPainter& p) {
    const Places x(w, t), y(h, t);
    const auto arm = [&](bool horizontal, bool towardZero, Weight own, Weight opposite,
                         Weight side0, Weight side1) {
        if (own == Weight::None) return;
        const Places& along = horizontal ? x : y;
        const Places& across = horizontal ? y : x;
        const int length = horizontal ? w : h;
        const auto stroke = [&](Span band, int side) {
            const Span reach = Reach(along, towardZero, own, opposite, side0, side1, side);
            const Span run = towardZero ? Span{0, reach.to} : Span{reach.from, length};
            if (horizontal)
                FillSpans(p, run, band, w, h);
            else
                FillSpans(p, band, run, w, h);
        };
        if (own == Weight::Double) {
            stroke(across.First(), 0);
            stroke(across.Second(), 1);
        } else {
            stroke(across.Of(own), -1);
        }
    };
    arm(true, true, arms.left, arms.right, arms.up, arms.down);
    arm(true, false, arms.right, arms.left, arms.up, arms.down);
    arm(false, true, arms.up, arms.down, arms.left, arms.right);
    arm(false, false, arms.down, arms.up, arms.left, arms.right);
}

// Dashed lines: U+2504..U+250B in threes and fours, U+254C..U+254F in twos; light and heavy,
// across and down, alternating.
bool DrawDashes(char32_t ch, int w, int h, int t, QPainter& p) {
    int dashes = 0, kind = 0;
    if (ch >= 0x2504 && ch <= 0x250B) {
        kind = static_cast<int>(ch - 0x2504);
        dashes = kind < 4 ? 3 : 4;
    } else if (ch >= 0x254C && ch <= 0x254F) {
        kind = static_cast<int>(ch - 0x254C);
        dashes = 2;
    } else {
        return false;
    }
    const bool down = kind & 2, heavy = kind & 1;
    const Places across(down ? w : h, t);
    const Span band = heavy ? across.Heavy() : across.Light();
    const int length = down ? h : w;
    for (int i = 0; i < dashes; ++i) {
        const int from = length * i / dashes, to = length * (i + 1) / dashes;
        const int gap = std::max(1, (to - from) / 3);
        const Span dash{from + gap / 2, to - (gap - gap / 2)};
        if (down)
            FillSpans(p, band, dash, w, h);
        else
            FillSpans(p, dash, band, w, h);
    }
    return true;
}

// The rounded corners U+256D..U+2570 and the diagonals U+2571..U+2573, smoothed.
bool DrawCurves(char32_t ch, int w, int h, int t, QPainter& p) {
    if (ch < 0x256D || ch > 0x2573) return false;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(Qt::white, t, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    if (ch <= 0x2570) {
        // Down and right, down and left, up and left, up and right.
        const double cx = Places(w, t).a + t / 2.0, cy = Places(h, t).a + t / 2.0;
        const double r = std::min({cx, cy, w - cx, h - cy});
        const bool down = ch <= 0x256E, right = ch == 0x256D || ch == 0x2570;
        QPainterPath path(QPointF(cx, down ? h : 0));
        path.lineTo(cx, down ? cy + r : cy - r);
        path.quadTo(cx, cy, right ? cx + r : cx - r, cy);
        path.lineTo(right ? w : 0, cy);
        p.strokePath(path, pen);
    } else {
        p.setPen(pen);
        if (ch != 0x2572) p.drawLine(QPointF(w, 0), QPointF(0, h));
        if (ch != 0x2571) p.drawLine(QPointF(0, 0), QPointF(w, h));
    }
    p.restore();
    return true;
}

}  // namespace

bool DrawFramePiece(char32_t ch, int w, int h, QPainter& p) {
    if (ch < 0x2500 || ch > 0x257F) return false;
    const int t = StrokeWidth(h);
    if (DrawDashes(ch, w, h, t, p) || DrawCurves(ch, w, h, t, p)) return true;
    const char* arms = kArms[ch - 0x2500];
    DrawArms({WeightOf(arms[0]), WeightOf(arms[1]), WeightOf(arms[2]), WeightOf(arms[3])}, w, h, t,
             p);
    return true;
}
