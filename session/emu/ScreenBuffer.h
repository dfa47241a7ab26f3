// The terminal's picture: five-byte character cells, 256-cell lines and the ring of line slots
// that holds the screen. Only the user-interface thread touches these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

// One character cell. The layout is fixed because cells are copied as blocks and compared
// byte-wise; every byte is reached through its offset, never through struct padding rules.
//   byte 0  character byte (each byte of a GBK pair has a cell of its own: lead, then trail)
//   byte 1  flags: 1 bold (bright foreground), 2 underline, 4 reverse, 8 bright background
//   byte 2  colours: foreground in the low nibble, background in the high nibble
//   byte 3  link index: 0 none, else n for link slot n - 1
//   byte 4  low nibble blink (0 steady), high nibble glyph font selector 0..15
struct ScreenCell {
    static constexpr int kChar = 0;
    static constexpr int kFlags = 1;
    static constexpr int kColours = 2;
    static constexpr int kLink = 3;
    static constexpr int kExtra = 4;
    static constexpr int kSize = 5;

    static constexpr std::uint8_t kBold = 1;
    static constexpr std::uint8_t kUnderline = 2;
    static constexpr std::uint8_t kReverse = 4;
    static constexpr std::uint8_t kBrightBg = 8;

    std::uint8_t m_bytes[kSize];

    std::uint8_t Char() const { return m_bytes[kChar]; }
    std::uint8_t Flags() const { return m_bytes[kFlags]; }
    std::uint8_t Colours() const { return m_bytes[kColours]; }
    std::uint8_t Link() const { return m_bytes[kLink]; }
    std::uint8_t Extra() const { return m_bytes[kExtra]; }
    int Fg() const { return m_bytes[kColours] & 0x0F; }
    int Bg() const { return m_bytes[kColours] >> 4; }
    int Blink() const { return m_bytes[kExtra] & 0x0F; }
    int Font() const { return m_bytes[kExtra] >> 4; }

    void SetChar(std::uint8_t c) { m_bytes[kChar] = c; }
    void SetFlags(std::uint8_t f) { m_bytes[kFlags] = f; }
    void SetColours(std::uint8_t c) { m_bytes[kColours] = c; }
    void SetLink(std::uint8_t l) { m_bytes[kLink] = l; }
    void SetExtra(std::uint8_t e) { m_bytes[kExtra] = e; }
    void SetFg(int fg) {
        m_bytes[kColours] = std::uint8_t((m_bytes[kColours] & 0xF0) | (fg & 0x0F));
    }
    void SetBg(int bg) {
        m_bytes[kColours] = std::uint8_t((m_bytes[kColours] & 0x0F) | ((bg & 0x0F) << 4));
    }
    void SetBlink(int b) { m_bytes[kExtra] = std::uint8_t((m_bytes[kExtra] & 0xF0) | (b & 0x0F)); }
    void SetFont(int f) {
        m_bytes[kExtra] = std::uint8_t((m_bytes[kExtra] & 0x0F) | ((f & 0x0F) << 4));
    }

    // Space, flags 0, light grey on black, no link, steady, main font.
    void SetBlank() {
        m_bytes[kChar] = ' ';
        m_bytes[kFlags] = 0;
        m_bytes[kColours] = 7;
        m_bytes[kLink] = 0;
        m_bytes[kExtra] = 0;
    }
    // Space with flags, colours and byte 4 all 255: its attribute equals no real cell's, so a
    // colour copy that starts from it always writes the first cell's attribute.
    void SetUnmatchable();
    // Bytes 1..4 from the template (normally the current attribute), the character into byte 0.
    static void StoreChar(ScreenCell& cell, const ScreenCell& tmpl, std::uint8_t ch) {
        cell.m_bytes[kChar] = ch;
        std::memcpy(cell.m_bytes + 1, tmpl.m_bytes + 1, kSize - 1);
    }
    // Flags, colours and byte 4 equal; character and link index are not compared.
    static bool SameAttributes(const ScreenCell& a, const ScreenCell& b) {
        return a.m_bytes[kFlags] == b.m_bytes[kFlags] &&
               a.m_bytes[kColours] == b.m_bytes[kColours] && a.m_bytes[kExtra] == b.m_bytes[kExtra];
    }
    static ScreenCell Blank() {
        ScreenCell c;
        c.SetBlank();
        return c;
    }
    bool operator==(const ScreenCell& o) const {
        return std::memcmp(m_bytes, o.m_bytes, kSize) == 0;
    }
};
static_assert(sizeof(ScreenCell) == ScreenCell::kSize, "a cell is exactly five bytes");
static_assert(alignof(ScreenCell) == 1, "cells pack without gaps in a line");
static_assert(std::is_trivially_copyable_v<ScreenCell>, "cells are copied as raw bytes");
static_assert(std::is_standard_layout_v<ScreenCell>, "cells are read byte by byte");

// The default attribute: the blank cell, bold when the option ForceHiLight is on. Erasing, line
// resets and an empty SGR use it.
inline void InitDefaultCell(ScreenCell& cell, bool forceHiLight) {
    cell.SetBlank();
    if (forceHiLight) cell.SetFlags(ScreenCell::kBold);
}

class CScreenLine {
public:
    static constexpr int kCells = 256;

    int m_count = kCells;
    ScreenCell m_cells[kCells];
    std::uint8_t m_dirty = 0;
    // Changes whenever the line's cells may have changed (written, reset or recycled); no two
    // states of any line share a stamp, so whoever kept one knows whether the line still holds
    // what it saw then.
    std::uint64_t m_stamp = 0;

    // 256 blank cells.
    CScreenLine();
    // 256 blank cells whose characters are the text's first bytes (at most 256), dirty.
    static std::unique_ptr<CScreenLine> FromText(const char* text, std::size_t length);
    // n blank cells (at most 256), dirty.
    void Init(int n);
    // Cells [from, to) become copies of the default cell; to == -1 means the cell count.
    void ResetCells(int from, int to, const ScreenCell& defaultCell);
    // Releases the cells: the line holds none afterwards.
    void Free() { m_count = 0; }
};

// One line's cells as readers see them: all 256, none writable.
using ScreenRowView = std::span<const ScreenCell, CScreenLine::kCells>;

// The screen: a ring of line slots addressed by line number (slot = number mod capacity).
// Lines are made only when a slot is first used, so a ring of 65535 slots costs no more than
// the lines the screen really shows.
class CScreenBuffer {
public:
    std::vector<std::unique_ptr<CScreenLine>> m_lines;  // grows to the highest slot in use
    int m_capacity = 24;
    int m_rows = 24;
    int m_lastLine = 23;
    bool m_ready = false;
    std::vector<std::unique_ptr<CScreenLine>> m_freeLines;  // cleared lines, last in first out
    ScreenCell m_defaultCell = ScreenCell::Blank();         // what a reset cell becomes

    CScreenBuffer() = default;
    CScreenBuffer(const CScreenBuffer&) = delete;
    CScreenBuffer& operator=(const CScreenBuffer&) = delete;

    // Sets rows and ring slots (capacity below rows counts as rows), resets every existing
    // line to the default attribute, makes the missing screen lines and becomes ready.
    void Resize(int rows, int capacity);
    bool InBuffer(int n) const;
    // Cells of line n for reading, or the "Oops! Something must be wrong!" line.
    const ScreenCell* GetLineText(int n) const;
    // Cells of line n for writing (its repaint flag is set), or the scratch line.
    ScreenCell* GetLineCells(int n) {
        CScreenLine* line = LineAt(n);
        if (!line) return ScratchCells();
        line->m_dirty = 1;
        Restamp(*line);
        return line->m_cells;
    }
    // Line n for reading (its cells and stamp), or null outside the buffer.
    const CScreenLine* Line(int n) const { return LineAt(n); }
    void SetLineDirty(int n, bool value);
    bool IsLineDirty(int n) const;
    // Insert n blank lines at a inside [a, b]; lines pushed out at b are recycled.
    void InsertLines(int a, int b, int n);
    // Scroll [a, b] up by n lines; lines leaving at a are recycled into the bottom.
    void ScrollUp(int a, int b, int n);
    // Releases every line of the ring and of the free stack.
    void Clear();
    // Heap bytes held by lines and slot arrays (for memory reports).
    std::size_t MemoryBytes() const;

private:
    int SlotOf(int n) const { return n < m_capacity ? n : n % m_capacity; }
    CScreenLine* LineAt(int n) const {
        if (!m_ready || n < 0 || n > m_lastLine || n <= m_lastLine - m_capacity) return nullptr;
        const std::size_t slot = std::size_t(SlotOf(n));
        return slot < m_lines.size() ? m_lines[slot].get() : nullptr;
    }
    static ScreenCell* ScratchCells();
    void Restamp(CScreenLine& line) { line.m_stamp = ++m_stamps; }
    std::uint64_t m_stamps = 0;
    std::unique_ptr<CScreenLine>& SlotRef(int n);
    std::unique_ptr<CScreenLine> TakeFreeLine();
    void Recycle(std::unique_ptr<CScreenLine> line);
};

// Program-wide fallback lines: every read outside the buffer sees g_oopsLine, every write
// outside it lands in g_scratchLine and is lost.
extern CScreenLine g_oopsLine;
extern CScreenLine g_scratchLine;
