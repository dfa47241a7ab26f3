// The view painted offscreen: a known GBK colour screen checked pixel by pixel against the
// site palette, glyph placement, underline, caret, blinking, the grey mode and small windows.
#include "session/core/Charset.h"
#include "session/view/VexalView.h"
#include "session/core/Options.h"
#include "session/view/ViewGlyphs.h"
#include "session/core/StatusText.h"

#include "ViewTestUtil.h"
#include "tests/emu/EmulatorTestAccess.h"

#include <QBackingStore>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

QColor Pal(const CVexalView& v, int i) {
    const std::uint32_t c = v.Session().m_site.m_display.m_palette[i];
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Most frequent colour of a rectangle.
QRgb Dominant(const QImage& img, QRect r) {
    std::map<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[img.pixel(x, y) | 0xFF000000u];
    return std::max_element(count.begin(), count.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

int CountNot(const QImage& img, QRect r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != (colour | 0xFF000000u)) ++n;
    return n;
}

class ViewPaint : public ::testing::Test {
protected:
    void SetUp() override {
        SiteRecord site;
        SetFieldText(site.m_name, "paint-test");
        view = std::make_unique<CVexalView>(site);
        Start(*view);
    }
    // A started view of 80 x 24 cells of 8 x 16 pixels, shown.
    static void Start(CVexalView& v) {
        v.LoadViewSiteOptions(true);
        v.Session().m_emu.Reset();
        v.Session().m_started = 1;
        v.resize(640, 384);
        v.show();
        WaitFor([&] { return v.windowHandle() && v.windowHandle()->isExposed(); });
    }
    void Feed(const char* utf8) { view->Session().m_emu.Feed(Utf8ToGbk(utf8)); }
    // Chunks queued as the socket queues them, then the data-ready message that feeds them.
    void Receive(const std::vector<std::string>& utf8Chunks) {
        for (const std::string& utf8 : utf8Chunks) {
            ReceiveChunk chunk;
            chunk.data = Utf8ToGbk(utf8);
            view->Session().m_recvQueue.push_back(std::move(chunk));
        }
        view->OnMessage(WM_DATA_READY, 0, 0);
    }
    QRect Cell(int col, int row, int cols = 1) const {
        const int cw = view->Metrics().cellWidth / 2, lh = view->Metrics().lineHeight;
        return QRect(col * cw, row * lh, cols * cw, lh);
    }
    std::unique_ptr<CVexalView> view;
};

}  // namespace

TEST_F(ViewPaint, CellsTakeTheSitePaletteAndPairsStayInTheirTwoColumns) {
    ASSERT_EQ(view->Metrics().cellWidth, 16);
    ASSERT_EQ(view->Metrics().lineHeight, 16);
    Feed("\x1b[1;33;44m中文\x1b[0m"
         "\x1b[2;1H\x1b[42m \x1b[41m中\x1b[42m \x1b[0m"
         "\x1b[3;1H\x1b[4;32mUnder\x1b[0m");
    const QImage& img = view->BackBuffer();
    if (qEnvironmentVariableIsSet("VEXAL_VIEW_DUMP"))
        img.save(qEnvironmentVariable("VEXAL_VIEW_DUMP"));
    // Backgrounds: blue under the first pair, black behind it.
    EXPECT_EQ(Dominant(img, Cell(0, 0, 4)), Pal(*view, 4).rgb());
    EXPECT_EQ(Dominant(img, Cell(4, 0, 10)), Pal(*view, 0).rgb());
    // Bold (bright yellow) ink in both halves of each pair.
    const QRgb yellow = Pal(*view, 11).rgb();
    int yellowPixels = 0;
    for (int col = 0; col < 4; ++col) {
        const QRect r = Cell(col, 0);
        EXPECT_GT(CountNot(img, r, Pal(*view, 4).rgb()), 3) << "column " << col;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                yellowPixels += (img.pixel(x, y) | 0xFF000000u) == yellow;
    }
    EXPECT_GT(yellowPixels, 10);
    // A pair between two green blanks: the blanks stay pure green, the pair has ink in both
    // of its columns.
    const QRgb green = Pal(*view, 2).rgb(), red = Pal(*view, 1).rgb();
    EXPECT_EQ(CountNot(img, Cell(0, 1), green), 0);
    EXPECT_EQ(CountNot(img, Cell(3, 1), green), 0);
    EXPECT_GT(CountNot(img, Cell(1, 1), red), 3);
    EXPECT_GT(CountNot(img, Cell(2, 1), red), 3);
    // Underline: the bottom pixel row of the run is the foreground colour all along.
    const QRect under = Cell(0, 2, 5);
    EXPECT_EQ(CountNot(img, QRect(under.left(), under.bottom(), under.width(), 1), green), 0);
    EXPECT_GT(CountNot(img, QRect(under.left(), under.bottom() - 1, under.width(), 1), green), 0);
    EXPECT_EQ(CountNot(img, QRect(Cell(5, 2).left(), under.bottom(), 8, 1), Pal(*view, 0).rgb()),
              0);
}

TEST_F(ViewPaint, LowTrailPairsAreOneGlyphAndTwoColourCharactersShowBothColours) {
    // 丂 (81 40) and a double-line frame (╔ A8 58, ═ A8 54 twice): trail bytes below 0x80.
    // Then 双 (CB AB) with its lead in red and its trail in green.
    view->Session().m_emu.Feed(std::string("\x1b[1;33m\x81\x40\xA8\x58\xA8\x54\xA8\x54\x1b[0m"
                                           "\x1b[2;1H\x1b[1;31m\xCB\x1b[1;32m\xAB\x1b[0m"));
    const QImage& img = view->BackBuffer();
    const QRgb black = Pal(*view, 0).rgb();
    // Each half of each pair carries ink (read as a blank and a letter, the left one had none).
    for (int col = 0; col < 8; ++col)
        EXPECT_GT(CountNot(img, Cell(col, 0), black), 3) << "column " << col;
    // ═ is one glyph over its two cells: its double line runs on the same pixel rows in both
    // halves and on into the next ═.
    auto inkRows = [&](int col) {
        std::vector<int> rows;
        const QRect r = Cell(col, 0);
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (CountNot(img, QRect(r.left(), y, r.width(), 1), black) > r.width() / 2)
                rows.push_back(y);
        return rows;
    };
    EXPECT_FALSE(inkRows(4).empty());
    EXPECT_EQ(inkRows(4), inkRows(5));
    EXPECT_EQ(inkRows(5), inkRows(6));
    // The two-colour character: the left half inked in bright red only, the right in bright
    // green only.
    const QRgb red = Pal(*view, 9).rgb(), green = Pal(*view, 10).rgb();
    auto count = [&](QRect r, QRgb colour) {
        return r.width() * r.height() - CountNot(img, r, colour);
    };
    EXPECT_GT(count(Cell(0, 1), red), 3);
    EXPECT_EQ(count(Cell(0, 1), green), 0);
    EXPECT_GT(count(Cell(1, 1), green), 3);
    EXPECT_EQ(count(Cell(1, 1), red), 0);
}

// Frame lines and blocks fill their two cells edge to edge, even in cells wider than the face's
// em, so a run of them shows no gaps: on some pixel row of the run, every pixel is ink.
TEST_F(ViewPaint, FrameLinesAndBlocksJoinAcrossTheirCells) {
    view->SetCharHWRatio(0);  // the cells take the window's shape
    view->resize(1040, 384);  // 13 x 16 pixel columns: a pair is 26 pixels wide
    WaitFor([&] { return view->Metrics().cellWidth > view->Metrics().lineHeight + 4; });
    ASSERT_GT(view->Metrics().cellWidth, view->Metrics().lineHeight + 4);
    const struct {
        const char* gbk;
        const char* what;
    } cases[] = {
        {"\xA8\x54", "double line"},     {"\xA9\xA4", "light line"},
        {"\xA8\x80", "full block"},      {"\xA8\x7B", "lower half block"},
        {"\xA8\x8D", "corner triangle"},
    };
    std::string screen;
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row)
        screen += "\x1b[" + std::to_string(row + 1) + ";1H" + cases[row].gbk + cases[row].gbk +
                  cases[row].gbk;
    view->Session().m_emu.Feed(screen);
    const QImage& img = view->BackBuffer();
    const QRgb black = Pal(*view, 0).rgb();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const QRect run = Cell(0, row, 6);
        bool joined = false;
        for (int y = run.top(); y <= run.bottom() && !joined; ++y)
            joined = CountNot(img, QRect(run.left(), y, run.width(), 1), black) == run.width();
        EXPECT_TRUE(joined) << cases[row].what;
    }
    // Down: a heavy vertical line in three rows, and full blocks in three rows, each have a
    // pixel column inked from the top of the first row to the bottom of the last.
    view->Session().m_emu.Feed(
        "\x1b[1;41H\xA9\xA7\xA8\x80\x1b[2;41H\xA9\xA7\xA8\x80\x1b[3;41H\xA9\xA7\xA8\x80");
    const QImage& stacked = view->BackBuffer();
    for (int col : {40, 42}) {
        const QRect stack = Cell(col, 0, 2).united(Cell(col, 2, 2));
        bool joined = false;
        for (int x = stack.left(); x <= stack.right() && !joined; ++x)
            joined = CountNot(stacked, QRect(x, stack.top(), 1, stack.height()), black) ==
                     stack.height();
        EXPECT_TRUE(joined) << (col == 40 ? "vertical line" : "full block");
    }
}

// Blocks of frame pieces, single and double, light and heavy lines mixed: on each side of
// every joint between two cells the ink lies on the same pixels, so every piece meets its
// neighbours, at the cells' own size and in cells wider than they are high, in the default
// face and in WenQuanYi's, whose own pieces do not meet.
TEST_F(ViewPaint, FramePiecesMeetTheirNeighboursAtEveryJoint) {
    const char* blocks[][3] = {{"╒═╤═╕", "╞═╪═╡", "╘═╧═╛"}, {"╓─╥─╖", "╟─╫─╢", "╙─╨─╜"},
                               {"╔═╦═╗", "╠═╬═╣", "╚═╩═╝"}, {"┍━┯━┑", "┝━┿━┥", "┕━┷━┙"},
                               {"┎─┰─┒", "┠─╂─┨", "┖─┸─┚"}, {"┏━┳━┓", "┣━╋━┫", "┗━┻━┛"},
                               {"┌─┬─┐", "├─┼─┤", "└─┴─┘"}};
    std::string screen = "\x1b[2J";
    for (int b = 0; b < static_cast<int>(std::size(blocks)); ++b)
        for (int row = 0; row < 3; ++row)
            screen += "\x1b[" + std::to_string(row + 2) + ";" + std::to_string(2 + 11 * b) + "H" +
                      blocks[b][row];
    const QRgb black = Pal(*view, 0).rgb();
    // The ink along n pixels from (x, y), a step (dx, dy) at a time.
    const auto ink = [&](const QImage& img, int x, int y, int dx, int dy, int n) {
        std::vector<bool> line;
        for (int i = 0; i < n; ++i, x += dx, y += dy)
            line.push_back((img.pixel(x, y) | 0xFF000000u) != (black | 0xFF000000u));
        return line;
    };
    view->SetCharHWRatio(0);  // the cells take the window's shape
    for (const auto& [face, size] :
         {std::pair{"SimSun", QSize(640, 384)}, std::pair{"SimSun", QSize(1040, 384)},
          std::pair{"WenQuanYi Zen Hei Mono", QSize(640, 384)},
          std::pair{"WenQuanYi Zen Hei Mono", QSize(1040, 384)}}) {
        FontChoice fonts = view->Fonts().Choice();
        fonts.face = face;
        view->Fonts().SetChoice(fonts);
        view->resize(size);
        WaitFor([&] { return view->Metrics().cellWidth * 40 == size.width(); });
        ASSERT_EQ(view->Metrics().cellWidth * 40, size.width());
        view->RefreshLayout();
        view->Session().m_emu.Feed(Utf8ToGbk(screen));
        const QImage& img = view->BackBuffer();
        for (int b = 0; b < static_cast<int>(std::size(blocks)); ++b) {
            for (int row = 0; row < 3; ++row) {
                for (int piece = 0; piece < 5; ++piece) {
                    const QRect c = Cell(1 + 11 * b + 2 * piece, row + 1, 2);
                    const std::string where = std::string(blocks[b][row]) + " piece " +
                                              std::to_string(piece) + ", cells " +
                                              std::to_string(c.width()) + " wide, " + face;
                    if (piece < 4) {
                        const auto left = ink(img, c.right(), c.top(), 0, 1, c.height());
                        EXPECT_GT(std::count(left.begin(), left.end(), true), 0) << where;
                        EXPECT_EQ(left, ink(img, c.right() + 1, c.top(), 0, 1, c.height()))
                            << where << ": right";
                    }
                    if (row < 2) {
                        const auto above = ink(img, c.left(), c.bottom(), 1, 0, c.width());
                        EXPECT_EQ(above, ink(img, c.left(), c.bottom() + 1, 1, 0, c.width()))
                            << where << ": below";
                        EXPECT_EQ(piece % 2 == 0, std::count(above.begin(), above.end(), true) > 0)
                            << where << ": below";
                    }
                }
            }
        }
    }
}

// Brackets reach above the capitals the face is sized by; their ends stay inside the row, so
// the top foot of "[" is as wide as its bottom foot.
TEST_F(ViewPaint, BracketsKeepBothEndsInsideTheRow) {
    view->SetCharHWRatio(0);
    view->resize(800, 336);  // 10 x 14 pixel columns, as a maximised window often gives
    WaitFor([&] { return view->Metrics().cellWidth == 10 && view->Metrics().lineHeight == 14; });
    Feed("[");
    const QImage& img = view->BackBuffer();
    const QRect cell = Cell(0, 0);
    const QRgb black = Pal(*view, 0).rgb();
    std::vector<int> inkPerRow;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const int n = CountNot(img, QRect(cell.left(), y, cell.width(), 1), black);
        if (n > 0) inkPerRow.push_back(n);
    }
    ASSERT_GE(inkPerRow.size(), 3u);
    EXPECT_GE(inkPerRow.front() * 10, inkPerRow.back() * 6)
        << inkPerRow.front() << " vs " << inkPerRow.back();
}

TEST_F(ViewPaint, ViewsWithTheSameFontsShareOneBoundedTileCache) {
    TileCache& cache = TileCache::Shared();
    cache.Clear();
    Feed("\x1b[1;33m中文 tiles\x1b[0m");
    const std::size_t afterFirst = cache.Count();
    ASSERT_GT(afterFirst, 0u);
    // A second view of the same site paints the same screen from the same tiles.
    CVexalView second(view->Session().m_site);
    Start(second);
    second.Session().m_emu.Feed(Utf8ToGbk("\x1b[1;33m中文 tiles\x1b[0m"));
    EXPECT_EQ(cache.Count(), afterFirst);
    EXPECT_EQ(view->BackBuffer().copy(Cell(0, 0, 10)), second.BackBuffer().copy(Cell(0, 0, 10)));
    // Bounded in bytes: the least recently used tiles go, the screen still paints right.
    cache.SetLimit(8 * 1024);
    Feed("\x1b[2;1H\x1b[32m一二三四五六七八九十甲乙丙丁戊己庚辛壬癸\x1b[0m");
    EXPECT_LE(cache.Bytes(), 8u * 1024);
    EXPECT_GT(CountNot(view->BackBuffer(), Cell(38, 1, 2), Pal(*view, 0).rgb()), 3);  // 癸 painted
    cache.SetLimit(TileCache::kDefaultLimit);
}

// The Song, Hei and Kai slots are made the first time a cell is drawn in them, and paint then
// exactly as a view whose slots were all made at once.
TEST_F(ViewPaint, FontSlotsAreMadeWhenFirstDrawnAndPaintAsIfMadeAtOnce) {
    TileCache& cache = TileCache::Shared();
    Feed("\x1b[1;33m中文 text\x1b[0m");
    for (int slot : {1, 2, 3}) EXPECT_FALSE(view->Fonts().SlotAsIs(slot).wide.isValid()) << slot;
    const char* screen = "\x1b[2;1H\x1b[2I黑体 Hei\x1b[3I楷体 Kai\x1b[1I宋体\x1b[0I";
    cache.Clear();
    Feed(screen);
    for (int slot : {1, 2, 3}) EXPECT_TRUE(view->Fonts().SlotAsIs(slot).wide.isValid()) << slot;

    CVexalView eager(view->Session().m_site);
    Start(eager);
    for (int slot = 0; slot < 5; ++slot) ASSERT_TRUE(eager.Fonts().Slot(slot).wide.isValid());
    cache.Clear();
    eager.Session().m_emu.Feed(Utf8ToGbk(screen));
    EXPECT_EQ(view->BackBuffer().copy(Cell(0, 1, 24)), eager.BackBuffer().copy(Cell(0, 1, 24)));
    EXPECT_GT(CountNot(view->BackBuffer(), Cell(9, 1, 4), Pal(*view, 0).rgb()), 3);  // 楷体 painted
}

// A cell composed from a glyph's coverage and its two colours is the toolkit's own drawing of
// the glyph in its ink on its background, give or take the one step per channel that the order
// of rounding makes, for every pair of the palette and glyphs of both faces at whole and
// fractional positions.
TEST_F(ViewPaint, ComposedCellsAreTheToolkitsTextWithinOneStep) {
    const struct {
        const QRawFont* font;
        QString text;
    } faces[] = {{&view->Fonts().SlotAsIs(0).wide, QStringLiteral("中文爱傲")},
                 {&view->Fonts().SlotAsIs(4).narrow, QStringLiteral("aW[@")}};
    int worst = 0, partial = 0;
    for (const auto& face : faces) {
        ASSERT_TRUE(face.font->isValid());
        const auto glyphs = face.font->glyphIndexesForString(face.text);
        for (int g = 0; g < glyphs.size(); ++g) {
            QGlyphRun run;
            run.setRawFont(*face.font);
            run.setGlyphIndexes({glyphs[g]});
            run.setPositions({QPointF(0.35 * g, 13)});
            auto draw = [&](QImage& image, QColor ink) {
                QPainter p(&image);
                p.setPen(ink);
                p.drawGlyphRun(QPointF(0, 0), run);
            };
            QImage white(16, 16, QImage::Format_ARGB32_Premultiplied);
            white.fill(Qt::transparent);
            draw(white, Qt::white);
            QImage coverage(16, 16, QImage::Format_Alpha8);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int a = qAlpha(white.pixel(x, y));
                    coverage.scanLine(y)[x] = static_cast<uchar>(a);
                    partial += a > 0 && a < 255;
                }
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 0; bg < 16; ++bg) {
                    if (fg == bg) continue;
                    const QRgb ink = Pal(*view, fg).rgb(), background = Pal(*view, bg).rgb();
                    QImage drawn(16, 16, QImage::Format_RGB32),
                        composed(16, 16, QImage::Format_RGB32);
                    drawn.fill(background);
                    draw(drawn, QColor(ink));
                    ComposeCell(composed, composed.rect(), coverage, 0, TextBlend(ink, background));
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x) {
                            const QRgb a = drawn.pixel(x, y), b = composed.pixel(x, y);
                            worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                              std::abs(qGreen(a) - qGreen(b)),
                                              std::abs(qBlue(a) - qBlue(b))});
                        }
                }
        }
    }
    EXPECT_GT(partial, 100);  // the faces are smoothed: there are blends to compare
    EXPECT_LE(worst, 1);
}

TEST(TileCacheLimit, AFullCacheTakesOverItsOldestTileOfTheSameSize) {
    TileCache cache;
    auto key = [](char32_t ch) {
        TileCache::Key k;
        k.ch = ch;
        k.width = 8;
        k.height = 16;
        return k;
    };
    auto make = [&](char32_t ch, int width, QRgb colour) {
        cache.Make(key(ch), width, 16).fill(colour);
    };
    make(U'a', 8, 0xFF0000u);
    const std::size_t one = cache.Bytes();
    cache.SetLimit(3 * one);
    make(U'b', 8, 0x00FF00u);
    make(U'c', 8, 0x0000FFu);
    ASSERT_NE(cache.Find(key(U'a')), nullptr);  // a is the newest now, b the oldest
    make(U'd', 8, 0x123456u);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Bytes(), 3 * one);
    EXPECT_EQ(cache.Find(key(U'b')), nullptr);
    ASSERT_NE(cache.Find(key(U'd')), nullptr);
    EXPECT_EQ(cache.Find(key(U'd'))->pixel(7, 15) | 0xFF000000u, 0xFF123456u);
    EXPECT_EQ(cache.Find(key(U'a'))->pixel(0, 0) | 0xFF000000u, 0xFFFF0000u);
    // A key made again while cached is painted again in its place (the oldest tile still
    // goes), and a tile of another size is new: the bound holds all along.
    make(U'a', 8, 0x00FFFFu);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find(key(U'a'))->pixel(0, 0) | 0xFF000000u, 0xFF00FFFFu);
    make(U'e', 16, 0xFFFFFFu);
    EXPECT_LE(cache.Bytes(), 3 * one);
    ASSERT_NE(cache.Find(key(U'e')), nullptr);
    EXPECT_EQ(cache.Find(key(U'e'))->width(), 16);
}

TEST_F(ViewPaint, OnlyDirtyLinesArePainted) {
    Feed("\x1b[1;1H\x1b[44mAAAA\x1b[0m");
    ASSERT_EQ(Dominant(view->BackBuffer(), Cell(0, 0, 4)), Pal(*view, 4).rgb());
    // Change the cells behind the painter's back, without marking the line: nothing changes.
    ScreenCell* cells = EmulatorTestAccess::Cells(view->Session().m_emu, 0);
    view->Session().m_emu.TakeRowDirty(0);
    for (int c = 0; c < 4; ++c) cells[c].SetColours(0x17);
    view->InvalidateRows(0, 0);
    EXPECT_EQ(Dominant(view->BackBuffer(), Cell(0, 0, 4)), Pal(*view, 4).rgb());
    view->Session().m_emu.MarkLinesDirty(0, 0);
    view->InvalidateRows(0, 0);
    EXPECT_EQ(Dominant(view->BackBuffer(), Cell(0, 0, 4)), Pal(*view, 1).rgb());
    EXPECT_FALSE(view->Session().m_emu.IsRowDirty(0));
}

TEST_F(ViewPaint, CaretIsDrawnInvertedAtTheCursorAndBlinks) {
    Feed("\x1b[5;11H");
    view->OnBlinkTimer();
    ASSERT_TRUE(view->Painter().CaretShown());
    EXPECT_EQ(view->Painter().CaretColumn(), 10);
    EXPECT_EQ(view->Painter().CaretRow(), 4);
    const QRect caret = view->CaretRect(10, 4);
    ASSERT_FALSE(caret.isEmpty());
    EXPECT_EQ(caret.bottom(), 5 * 16 - 1);  // along the bottom of the row
    QImage shown = view->grab().toImage();
    const QRgb under = view->BackBuffer().pixel(caret.center()) | 0xFF000000u;
    EXPECT_EQ(shown.pixel(caret.center()) | 0xFF000000u, (~under & 0x00FFFFFFu) | 0xFF000000u);
    view->OnBlinkTimer();  // at the same cell: erased
    EXPECT_FALSE(view->Painter().CaretShown());
    shown = view->grab().toImage();
    EXPECT_EQ(shown.pixel(caret.center()) | 0xFF000000u, under);
}

TEST_F(ViewPaint, ASteadyCaretFollowsTheCursorAfterEachRepaint) {
    struct Restore {
        ~Restore() { g_options.CaretBlink = true; }
    } restore;
    g_options.CaretBlink = false;
    Feed("\x1b[3;4Habc");
    EXPECT_TRUE(view->Painter().CaretShown());
    EXPECT_EQ(view->Painter().CaretColumn(), 6);
    EXPECT_EQ(view->Painter().CaretRow(), 2);
    Feed("\x1b[3;10H");  // the repaint of the caret's row brings it along
    EXPECT_TRUE(view->Painter().CaretShown());
    EXPECT_EQ(view->Painter().CaretColumn(), 9);
    const int before = view->Painter().BlinkCount();
    view->OnBlinkTimer();  // a steady caret does not blink
    EXPECT_TRUE(view->Painter().CaretShown());
    EXPECT_EQ(view->Painter().BlinkCount(), before + 1);
    const QRect caret = view->CaretRect(9, 2);
    const QImage shown = view->grab().toImage();
    EXPECT_NE(shown.pixel(caret.center()) | 0xFF000000u,
              view->BackBuffer().pixel(caret.center()) | 0xFF000000u);
}

TEST_F(ViewPaint, TheCursorPaneFollowsTheActiveViewOnly) {
    QString pane;
    SetStatusTextSink([&](int id, const QString& text) {
        if (id == kPaneCursor) pane = text;
    });
    Feed("\x1b[5;11H");
    view->OnBlinkTimer();
    EXPECT_EQ(pane, QString::fromUtf8(" 行: 5, 列:11, 共24行"));
    pane.clear();
    CVexalView::s_isActiveView = [](const CVexalView*) { return false; };
    view->OnBlinkTimer();
    EXPECT_TRUE(pane.isEmpty());
    CVexalView::s_isActiveView = nullptr;
    SetStatusTextSink(nullptr);
}

TEST_F(ViewPaint, BlinkingCellsShowOnePhaseInBPlusOne) {
    Feed("\x1b[4;1H\x1b[5;31mBLINK\x1b[0m");
    auto redInk = [&] { return CountNot(view->BackBuffer(), Cell(0, 3, 5), Pal(*view, 0).rgb()); };
    ASSERT_GT(redInk(), 10);
    view->Painter().SetBlinkCount(1);
    view->OnBlinkTimer();  // count 2, phase 1: blanked
    EXPECT_EQ(redInk(), 0);
    view->OnBlinkTimer();  // count 3: odd ticks leave blinking cells alone
    EXPECT_EQ(redInk(), 0);
    view->OnBlinkTimer();  // count 4, phase 2: shown again
    EXPECT_GT(redInk(), 10);
    // Blink value 3: visible one phase in four.
    ScreenCell* cells = EmulatorTestAccess::Cells(view->Session().m_emu, 3);
    for (int c = 0; c < 5; ++c) cells[c].SetBlink(3);
    int visible = 0;
    for (int tick = 0; tick < 16; ++tick) {
        view->OnBlinkTimer();
        if (view->Painter().BlinkCount() % 2 == 0 && redInk() > 0) ++visible;
    }
    EXPECT_EQ(visible, 2);  // 8 even ticks, phases 3..10: phases 4 and 8
}

TEST_F(ViewPaint, ReceivedChunksArePaintedOncePerFrameAndOnceMoreWhenTheyStop) {
    auto receive = [&](const std::vector<std::string>& chunks) { Receive(chunks); };
    const std::vector<std::string> flood = {
        "\x1b[1;1H\x1b[44mAAAA\x1b[0m", "\x1b[2;1H\x1b[41m中文\x1b[0m",
        "\x1b[3;1H\x1b[1;32mgreen\x1b[0m", "\x1b[1;3H\x1b[43mBB\x1b[0m",
        "\x1b[5;1H\x1b[7m反显\x1b[0m"};
    const std::uint64_t before = view->FramesPainted();
    receive({flood[0]});  // nothing under way: painted at once
    EXPECT_EQ(view->FramesPainted(), before + 1);
    EXPECT_FALSE(view->RepaintPending());
    EXPECT_EQ(Dominant(view->BackBuffer(), Cell(0, 0, 4)), Pal(*view, 4).rgb());

    receive({flood[1], flood[2]});  // within the frame: parsed, painted on its tick
    receive({flood[3], flood[4]});
    EXPECT_EQ(view->Session().m_emu.GetRowText(4, 4), Utf8ToGbk("反显"));
    EXPECT_EQ(view->FramesPainted(), before + 1);
    EXPECT_TRUE(view->RepaintPending());
    // A window paint before the tick shows the newest screen all the same.
    EXPECT_EQ(Dominant(view->grab().toImage(), Cell(0, 1, 4)), Pal(*view, 1).rgb());
    EXPECT_FALSE(view->RepaintPending());

    receive({flood[2], flood[3]});
    ASSERT_TRUE(view->RepaintPending());
    ASSERT_TRUE(WaitFor([&] { return !view->RepaintPending(); }, 1000));
    const std::uint64_t afterStop = view->FramesPainted();
    // The same pixels as a view that painted the whole stream in one piece.
    CVexalView reference(view->Session().m_site);
    Start(reference);
    std::string all;
    for (const std::string& utf8 : flood) all += Utf8ToGbk(utf8);
    reference.Session().m_emu.Feed(all + Utf8ToGbk(flood[2] + flood[3]));
    EXPECT_EQ(view->BackBuffer(), reference.BackBuffer());

    // Quiet frames paint nothing, and the next chunk after them is painted at once.
    SettleWithoutExpecting(60);
    EXPECT_EQ(view->FramesPainted(), afterStop);
    receive({"\x1b[6;1H\x1b[46mnext\x1b[0m"});
    EXPECT_EQ(view->FramesPainted(), afterStop + 1);
    EXPECT_FALSE(view->RepaintPending());
}

TEST_F(ViewPaint, GreyModeTwiceRestoresTheSiteColours) {
    const SiteDisplaySettings before = view->Session().m_site.m_display;
    view->ToggleGreyPalette();
    EXPECT_TRUE(view->Colours().Grey());
    EXPECT_EQ(view->Session().m_site.m_display.m_palette[0], 0xFFFFFFu);
    EXPECT_EQ(view->Session().m_site.m_display.m_backgroundColor,
              view->Session().m_site.m_display.m_palette[0]);
    view->ToggleGreyPalette();
    EXPECT_FALSE(view->Colours().Grey());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view->Session().m_site.m_display.m_palette[i], before.m_palette[i]) << i;
    EXPECT_EQ(view->Session().m_site.m_display.m_backgroundColor, before.m_palette[0]);
}

TEST_F(ViewPaint, FontsFitTheCell) {
    for (int size : {12, 16, 20, 24}) {
        view->resize(80 * size / 2, 24 * size);
        WaitFor([&] { return view->Metrics().cellWidth == size; });
        ASSERT_EQ(view->Metrics().cellWidth, size);
        for (int slot = 0; slot < 5; ++slot) {
            const CellFont& f = view->Fonts().Slot(slot);
            ASSERT_TRUE(f.wide.isValid());
            const auto g = f.wide.glyphIndexesForString(QString::fromUtf8("中"));
            const double adv = f.wide.advancesForGlyphIndexes(g).value(0).x();
            EXPECT_LE(adv, size + 0.01);
            EXPECT_GE(adv, size * 0.8);
            const QRectF ink = f.wide.boundingRect(g.value(0));
            EXPECT_GE(f.baseline + ink.top(), -0.5) << "size " << size;
            const auto n = f.narrow.glyphIndexesForString("g");
            EXPECT_LE(f.narrowBaseline + f.narrow.boundingRect(n.value(0)).bottom(), size + 0.5);
            EXPECT_LE(f.baseline + ink.bottom(), size + 0.5) << "size " << size;
        }
    }
}

TEST_F(ViewPaint, TinyAndMinimisedWindowsKeepTwoPixelCells) {
    int w = -1, h = -1;
    view->CalcCellMetrics(0, 0, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(view->Metrics().cellWidth, 2);
    EXPECT_EQ(view->Metrics().lineHeight, 2);
    view->resize(30, 10);
    SettleWithoutExpecting(5);  // the cells never shrink below 2 pixels
    EXPECT_GE(view->Metrics().cellWidth, 2);
    EXPECT_GE(view->Metrics().lineHeight, 2);
    Feed("中文 text");  // paints without faults at the smallest size
    view->resize(0, 0);
    SettleWithoutExpecting(5);
    EXPECT_GE(view->Metrics().cellWidth, 2);
}

TEST(ViewPaintNoSite, AViewWithoutASiteBuildsNoFonts) {
    CVexalView view{SiteRecord()};
    view.resize(800, 600);
    SettleWithoutExpecting(5);
    EXPECT_EQ(view.Metrics().cellWidth, 16);  // unchanged from the start value
    EXPECT_FALSE(view.Fonts().SlotAsIs(0).wide.isValid());
}

namespace {
// The rectangles of the paint events a widget gets.
class PaintRecorder : public QObject {
public:
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

// The window's pixels as they are handed to the display.
QImage WindowPixels(QWidget& w) {
    QPaintDevice* pixels = w.backingStore()->paintDevice();
    if (pixels->devType() != QInternal::Image) return {};
    return static_cast<QImage*>(pixels)->copy(QRect(w.mapTo(w.window(), QPoint(0, 0)), w.size()));
}

// The pixels of an image but those of one rectangle.
QImage OutsideOf(QImage image, const QRect& hole) {
    image = image.convertToFormat(QImage::Format_RGB32);
    QPainter(&image).fillRect(hole, Qt::black);
    return image;
}

// On the event loop: the caret blinks in its own cell and nothing more changes on the window
// (it is inverted there in place, without a paint, and a paint of the cell shows what the tick
// left), the cursor pane follows a moved cursor on the next tick, and a view behind the active
// one rests (no timer, no paints) until it is made active again.
TEST_F(ViewPaint, OnTheEventLoopTheCaretBlinksInItsCellAndRestsBehindTheActiveView) {
    const VexalOptions saved = g_options;
    g_options.BlinkTimeOut = 40;
    g_options.HideMouse = false;
    view->ApplyProgramOptions();
    PaintRecorder paints;
    view->installEventFilter(&paints);
    Feed("\x1b[5;11H");
    // The row the cursor left is painted before the caret is watched.
    ASSERT_TRUE(WaitFor([&] { return !paints.rects.empty() && !view->RepaintPending(); }));
    paints.rects.clear();
    QString pane;
    SetStatusTextSink([&](int id, const QString& text) {
        if (id == kPaneCursor) pane = text;
    });
    const QRect caret = view->CaretRect(10, 4);
    const QRgb under = view->BackBuffer().pixel(caret.center()) | 0xFF000000u;
    const QRgb inverted = (~under & 0x00FFFFFFu) | 0xFF000000u;
    const QImage rest = WindowPixels(*view);
    int mismatches = 0;
    auto blinks = [&](int wanted) {
        int changes = 0;
        int last = view->Painter().CaretShown();
        return WaitFor(
            [&] {
                if (view->Painter().CaretShown() == last) return false;
                last = view->Painter().CaretShown();
                // Each change is on the window at once, caret cell and nothing else.
                QImage shown = WindowPixels(*view);
                if ((shown.pixel(caret.center()) | 0xFF000000u) != (last ? inverted : under))
                    ++mismatches;
                if (OutsideOf(shown, caret) != OutsideOf(rest, caret)) ++mismatches;
                return ++changes >= wanted;
            },
            20000);
    };
    ASSERT_TRUE(blinks(4));
    EXPECT_EQ(mismatches, 0);
    SettleWithoutExpecting(100);  // no paint outside the caret
    for (const QRect& r : paints.rects)
        EXPECT_TRUE(caret.contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    // A paint of the whole view (an exposed window) shows the caret as the last tick left it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(blinks(1));
        view->repaint();
        EXPECT_EQ(WindowPixels(*view).pixel(caret.center()) | 0xFF000000u,
                  view->Painter().CaretShown() ? inverted : under);
    }

    paints.rects.clear();
    Feed("\x1b[7;3H");
    EXPECT_TRUE(WaitFor([&] { return pane == QString::fromUtf8(" 行: 7, 列: 3, 共24行"); }, 20000))
        << pane.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !paints.rects.empty(); })) << "the row the cursor left";

    CVexalView::s_isActiveView = [](const CVexalView*) { return false; };
    EXPECT_TRUE(WaitFor([&] { return !view->TimerRuns(ID_TIMER_BLINK); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return !view->RepaintPending(); }));
    paints.rects.clear();
    const int count = view->Painter().BlinkCount();
    SettleWithoutExpecting(300);
    EXPECT_TRUE(paints.rects.empty());
    EXPECT_EQ(view->Painter().BlinkCount(), count);

    CVexalView::s_isActiveView = nullptr;
    view->ShowSessionPanes();  // what the main frame does when it makes a view the active one
    EXPECT_TRUE(blinks(2));
    view->removeEventFilter(&paints);
    SetStatusTextSink(nullptr);
    g_options = saved;
}

// What the window shows (its backing store), where the tests above read the back buffer.
QImage Shown(CVexalView& view) {
    QScreen* screen = view.screen();
    return screen
        ->grabWindow(view.window()->winId(), view.x(), view.y(), view.width(), view.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A frame of received rows is on the window as soon as it is painted, and a paint of the
// window that shows the rows of chunks received since asks for no second paint of them: during
// a flood the window is painted at the frame pace, not paint after paint as fast as they come.
TEST_F(ViewPaint, FramesReachTheWindowAtOnceAndAPaintAsksForNoOther) {
    // No caret: the window's pixels are the rows'.
    view->Painter().SetCaretSize({0, view->Painter().CaretSizeNow().width});
    PaintRecorder paints;
    view->installEventFilter(&paints);
    Receive({"\x1b[1;1H\x1b[44mAAAA\x1b[0m"});  // nothing under way: painted at once
    EXPECT_FALSE(paints.rects.empty()) << "on the window before the next chunk is fed";
    EXPECT_EQ(Dominant(Shown(*view), Cell(0, 0, 4)), Pal(*view, 4).rgb());

    Receive({"\x1b[2;1H\x1b[41m中文\x1b[0m"});  // within the frame: waits for its tick
    ASSERT_TRUE(view->RepaintPending());
    ASSERT_TRUE(WaitFor([&] { return !view->RepaintPending(); }, 2000));
    EXPECT_EQ(Dominant(Shown(*view), Cell(0, 1, 4)), Pal(*view, 1).rgb());

    Receive({"\x1b[3;1H\x1b[42mgreen\x1b[0m"});  // at once, or on the frame under way
    Receive({"\x1b[4;1H\x1b[43mlast\x1b[0m"});   // on its tick: a frame is under way now
    ASSERT_TRUE(view->RepaintPending());
    paints.rects.clear();
    view->update();  // the window is painted before the tick (an expose)
    ASSERT_TRUE(WaitFor([&] { return !paints.rects.empty(); }, 2000));
    EXPECT_FALSE(view->RepaintPending());
    SettleWithoutExpecting(100);  // the tick, with nothing left to paint
    EXPECT_EQ(paints.rects.size(), 1u) << "the expose asked for another paint";
    const QImage shown = Shown(*view);
    EXPECT_EQ(Dominant(shown, Cell(0, 2, 5)), Pal(*view, 2).rgb());
    EXPECT_EQ(Dominant(shown, Cell(0, 3, 4)), Pal(*view, 3).rgb());
    view->removeEventFilter(&paints);
}

TEST_F(ViewPaint, AViewBehindOrHiddenLetsItsBufferGoAndPaintsItAgainInFull) {
    auto receive = [](CVexalView& v, const std::string& utf8) {
        ReceiveChunk chunk;
        chunk.data = Utf8ToGbk(utf8);
        v.Session().m_recvQueue.push_back(std::move(chunk));
        v.OnMessage(WM_DATA_READY, 0, 0);
    };
    const std::string first = "\x1b[1;1H\x1b[1;33;44m中文\x1b[0m\x1b[3;1H\x1b[4;32mUnder\x1b[0m";
    const std::string behind = "\x1b[2;5H\x1b[41m背后\x1b[0m\x1b[24;70H\x1b[7mlast row\x1b[0m";
    enum class Away { Behind, Hidden };
    for (const Away away : {Away::Behind, Away::Hidden}) {
        SCOPED_TRACE(away == Away::Behind ? "behind the active view" : "hidden");
        // Two session windows stacked in one frame, the newer on top, as a main window has them.
        QWidget frame;
        frame.resize(640, 384);
        frame.show();
        CVexalView lower(view->Session().m_site, &frame), upper(view->Session().m_site, &frame);
        Start(lower);
        Start(upper);
        CVexalView reference(view->Session().m_site);
        Start(reference);
        for (CVexalView* v : {&lower, &reference}) receive(*v, first);
        ASSERT_TRUE(WaitFor([&] { return lower.HasBackBuffer(); }));

        // A quick switch away and back keeps the buffer.
        lower.SetOnTop(false);
        lower.SetOnTop(true);
        SettleWithoutExpecting(CTerminalPainter::kBufferReleaseMs + 500);
        EXPECT_TRUE(lower.HasBackBuffer());

        if (away == Away::Behind)
            lower.SetOnTop(false);
        else
            lower.hide();
        ASSERT_TRUE(WaitFor([&] { return !lower.HasBackBuffer(); },
                            10 * CTerminalPainter::kBufferReleaseMs));
        // What arrives meanwhile is kept by the screen model, and nothing paints a buffer for it.
        for (CVexalView* v : {&lower, &reference}) receive(*v, behind);
        WaitFor([&] { return !lower.HasBackBuffer(); });
        EXPECT_FALSE(lower.HasBackBuffer());

        if (away == Away::Behind) {
            // Brought to the top, its first paint builds the whole picture.
            lower.SetOnTop(true);
            lower.raise();
            ASSERT_TRUE(WaitFor([&] { return lower.HasBackBuffer(); }));
        }
        // A hidden view read for its picture builds it as well.
        EXPECT_EQ(lower.BackBuffer(), reference.BackBuffer());
        EXPECT_EQ(Dominant(lower.BackBuffer(), Cell(4, 1, 4)), Pal(lower, 1).rgb());
    }
}
