/*
 * Stores the screen as separately owned lines, one per slot, and scrolls by moving the pointers
 * instead of the cells. Resize has to come first: it creates the lines and sets the flag without
 * which ScrollUp and InsertLines do nothing. Lines that scroll out are reset and kept in a free
 * list, from which the blank lines that come in are taken, so steady scrolling needs no
 * allocation. A dirty mark on each line records that it was changed or moved. Reading a line that
 * does not exist yields a fixed message line instead of null.
 */
#include "session/emu/ScreenBuffer.h"

#include <algorithm>

namespace {

CScreenLine MakeOopsLine() {
    static const char kText[] = "Oops! Something must be wrong!";
    CScreenLine line;
    // The i + 1 leaves out the terminating zero; the rest of the line stays blank.
    for (std::size_t i = 0; i + 1 < sizeof kText; ++i)
        line.m_cells[i].SetChar(std::uint8_t(kText[i]));
    return line;
}

}  // namespace

CScreenLine g_oopsLine = MakeOopsLine();
// One line shared by all users of ScratchCells, so its content does not last from one use to the
// next.
CScreenLine g_scratchLine;

// The character stays a space and the link 0; the difference from ordinary cells lies in the three
// bytes set to 255.
void ScreenCell::SetUnmatchable() {
    m_bytes[kChar] = ' ';
    m_bytes[kFlags] = 255;
    m_bytes[kColours] = 255;
    m_bytes[kLink] = 0;
    m_bytes[kExtra] = 255;
}

CScreenLine::CScreenLine() {
    for (auto& c : m_cells) c.SetBlank();
}

std::unique_ptr<CScreenLine> CScreenLine::FromText(const char* text, std::size_t length) {
    auto line = std::make_unique<CScreenLine>();
    // Longer text is cut at kCells, and shorter text leaves the blanks from the constructor.
    const std::size_t n = std::min<std::size_t>(length, kCells);
    for (std::size_t i = 0; i < n; ++i) line->m_cells[i].SetChar(std::uint8_t(text[i]));
    line->m_dirty = 1;
    return line;
}

void CScreenLine::Init(int n) {
    m_count = std::clamp(n, 0, kCells);
    for (int i = 0; i < m_count; ++i) m_cells[i].SetBlank();
    m_dirty = 1;
}

void CScreenLine::ResetCells(int from, int to, const ScreenCell& defaultCell) {
    // A negative or too large end means m_count, so (0, -1) resets all the cells in use.
    if (to < 0 || to > m_count) to = m_count;
    for (int i = std::max(from, 0); i < to; ++i) m_cells[i] = defaultCell;
}

// ---- buffer ----

void CScreenBuffer::Resize(int rows, int capacity) {
    m_rows = std::max(rows, 1);
    m_capacity = std::max(capacity, m_rows);
    // The slots in use are 0..rows-1 (the screen top never moves), so slot k holds line k
    // whatever the capacity; lines beyond the screen are made only if a slot is ever used.
    for (auto& line : m_lines) {
        // Existing lines are cleared, not kept: a resize starts with an empty screen.
        if (line) {
            line->ResetCells(0, -1, m_defaultCell);
            line->m_dirty = 1;
            Restamp(*line);
        }
    }
    m_lastLine = m_rows - 1;
    // The vector only grows here, so lines below a screen that got shorter stay allocated for a
    // later enlargement.
    if (int(m_lines.size()) < m_rows) m_lines.resize(std::size_t(m_rows));
    for (int n = 0; n < m_rows; ++n) {
        auto& slot = m_lines[std::size_t(n)];
        if (!slot) {
            slot = TakeFreeLine();
        }
    }
    m_ready = true;
}

bool CScreenBuffer::InBuffer(int n) const { return LineAt(n) != nullptr; }

ScreenCell* CScreenBuffer::ScratchCells() { return g_scratchLine.m_cells; }

std::unique_ptr<CScreenLine>& CScreenBuffer::SlotRef(int n) {
    const std::size_t slot = std::size_t(SlotOf(n));
    // Growing may move the elements, which makes references from earlier calls invalid.
    if (slot >= m_lines.size()) m_lines.resize(slot + 1);
    return m_lines[slot];
}

const ScreenCell* CScreenBuffer::GetLineText(int n) const {
    const CScreenLine* line = LineAt(n);
    return line ? line->m_cells : g_oopsLine.m_cells;
}

void CScreenBuffer::SetLineDirty(int n, bool value) {
    if (CScreenLine* line = LineAt(n)) line->m_dirty = value ? 1 : 0;
}

bool CScreenBuffer::IsLineDirty(int n) const {
    const CScreenLine* line = LineAt(n);
    return line && line->m_dirty;
}

std::unique_ptr<CScreenLine> CScreenBuffer::TakeFreeLine() {
    std::unique_ptr<CScreenLine> line;
    if (!m_freeLines.empty()) {
        line = std::move(m_freeLines.back());
        m_freeLines.pop_back();
    } else {
        line = std::make_unique<CScreenLine>();
        // Only a new line needs this; one from the free list was already reset by Recycle.
        line->ResetCells(0, -1, m_defaultCell);
    }
    line->m_dirty = 1;
    Restamp(*line);
    return line;
}

void CScreenBuffer::Recycle(std::unique_ptr<CScreenLine> line) {
    if (!line) return;
    line->ResetCells(0, -1, m_defaultCell);
    line->m_dirty = 0;
    Restamp(*line);
    m_freeLines.push_back(std::move(line));
}

// Rows a to b are inclusive. With a 2, b 6 and n 2, rows 2 and 3 are recycled, 4 to 6 move to 2 to
// 4, and 5 and 6 become new lines. A range outside the screen is ignored.
void CScreenBuffer::ScrollUp(int a, int b, int n) {
    if (!m_ready || a < 0 || b > m_lastLine || a > b) return;
    if (n <= 0) n = 1;
    // At most b - a rows scroll, so the last row of the range survives, and a range of one row
    // does not change.
    if (n >= b - a) n = b - a;
    if (n <= 0) return;
    for (int k = a; k < a + n; ++k) Recycle(std::move(SlotRef(k)));
    // Going upward in k, each target has been emptied before it is filled. The other direction
    // would overwrite lines still to be moved.
    for (int k = a + n; k <= b; ++k) {
        auto& dst = SlotRef(k - n);
        dst = std::move(SlotRef(k));
        if (dst) dst->m_dirty = 1;
    }
    for (int k = b; k > b - n; --k) SlotRef(k) = TakeFreeLine();
}

void CScreenBuffer::InsertLines(int a, int b, int n) {
    if (!m_ready || a < 0 || b > m_lastLine || a > b) return;
    if (n <= 0) n = 1;
    if (n >= b - a) n = b - a;
    if (n <= 0) return;
    for (int k = b; k > b - n; --k) Recycle(std::move(SlotRef(k)));
    // Runs from the bottom, the reverse of ScrollUp, because lines move down. With a 2, b 6 and n
    // 2, row 4 goes to 6, 3 to 5 and 2 to 4.
    for (int k = b - n; k >= a; --k) {
        auto& dst = SlotRef(k + n);
        dst = std::move(SlotRef(k));
        if (dst) dst->m_dirty = 1;
    }
    for (int k = a; k < a + n; ++k) SlotRef(k) = TakeFreeLine();
}

void CScreenBuffer::Clear() {
    m_lines.clear();
    // clear alone keeps the vector's storage; this asks for it to be released as well.
    m_lines.shrink_to_fit();
    m_freeLines.clear();
    m_freeLines.shrink_to_fit();
}

std::size_t CScreenBuffer::MemoryBytes() const {
    std::size_t lines = m_freeLines.size();
    // Slots can be empty, so just those that own a line are counted; the pointer arrays are added
    // by capacity.
    for (const auto& l : m_lines) lines += l ? 1 : 0;
    return lines * sizeof(CScreenLine) +
           (m_lines.capacity() + m_freeLines.capacity()) * sizeof(std::unique_ptr<CScreenLine>);
}
