/*
 * Each edit takes the same path: CopyShown reads the 256 cells of a row as they show now, the
 * caller changes them, and Put files them under the row's line and its current stamp, or removes
 * the entry when they match the line's own cells. A later write to the line changes its stamp, so
 * the entry stops showing. IP rows also have their characters saved by KeepIpRow before they are
 * changed. BeginChunk, called before parsing, restores or forgets those and then drops outdated
 * entries.
 */
#include "session/emu/ScreenOverlay.h"

#include "session/emu/AnsiEmulator.h"

#include <algorithm>
#include <cstring>

ScreenCell* CScreenOverlay::ShownForUpdate(const CScreenLine* line) {
    // Shown points into an entry of m_lines, which is not const here, so the cast is legal. Edits
    // land in the annotation's copy and leave the host's line as it was.
    return const_cast<ScreenCell*>(Shown(line));
}

void CScreenOverlay::CopyShown(const CAnsiEmulator& emu, int row, ScreenCell* out) {
    const ScreenRowView shown = emu.RowCells(row);
    std::copy(shown.begin(), shown.end(), out);
}

void CScreenOverlay::Put(CAnsiEmulator& emu, int row, const ScreenCell* cells) {
    const CScreenLine* line = emu.ScreenLine(row);
    if (!line) return;  // outside the screen, as a write there is lost
    auto at = std::find_if(m_lines.begin(), m_lines.end(),
                           [line](const Annotated& a) { return a.line == line; });
    // All 1280 bytes count, link indexes included, so an edit that undoes an earlier one removes
    // the entry.
    if (std::memcmp(cells, line->m_cells, sizeof line->m_cells) == 0) {
        if (at != m_lines.end()) m_lines.erase(at);
    } else {
        if (at == m_lines.end()) at = m_lines.insert(m_lines.end(), Annotated{line, 0, {}});
        // The stamp is renewed with the cells: with an old one, Shown would keep hiding the entry.
        at->stamp = line->m_stamp;
        std::copy(cells, cells + CScreenLine::kCells, at->cells);
    }
    emu.MarkLinesDirty(row, row);
}

void CScreenOverlay::SetRowText(CAnsiEmulator& emu, std::string_view text, int row) {
    ScreenCell cells[CScreenLine::kCells];
    CopyShown(emu, row, cells);
    const std::size_t n = std::min<std::size_t>(text.size(), CScreenLine::kCells);
    for (std::size_t i = 0; i < std::size_t(CScreenLine::kCells); ++i)
        cells[i].SetChar(i < n ? std::uint8_t(text[i]) : std::uint8_t(' '));
    Put(emu, row, cells);
}

void CScreenOverlay::SetCellFlags(CAnsiEmulator& emu, int column, int row, std::uint8_t flags,
                                  bool on) {
    if (column < 0 || column >= CScreenLine::kCells) return;
    ScreenCell cells[CScreenLine::kCells];
    CopyShown(emu, row, cells);
    ScreenCell& cell = cells[column];
    cell.SetFlags(std::uint8_t(on ? cell.Flags() | flags : cell.Flags() & ~flags));
    Put(emu, row, cells);
}

void CScreenOverlay::KeepIpRow(const CAnsiEmulator& emu, int row) {
    for (const KeptRow& kept : m_kept)
        if (kept.row == row) return;
    KeptRow rec;
    rec.row = row;
    const ScreenRowView shown = emu.RowCells(row);
    for (int i = 0; i < CScreenLine::kCells; ++i) rec.text[i] = shown[std::size_t(i)].Char();
    m_kept.push_back(rec);
}

void CScreenOverlay::RestoreIpRows(CAnsiEmulator& emu) {
    // Cleared first, so a restore with no kept rows makes RestoredRows return false.
    m_restoredFrom = m_restoredTo = -1;
    for (const KeptRow& rec : m_kept) {
        ScreenCell cells[CScreenLine::kCells];
        CopyShown(emu, rec.row, cells);
        for (int i = 0; i < CScreenLine::kCells; ++i) cells[i].SetChar(rec.text[i]);
        Put(emu, rec.row, cells);
        // The result is one span: kept rows 5, 2 and 9 give 2 to 9, with the rows between
        // included.
        m_restoredFrom = m_restoredFrom < 0 ? rec.row : std::min(m_restoredFrom, rec.row);
        m_restoredTo = std::max(m_restoredTo, rec.row);
    }
    m_kept.clear();
}

bool CScreenOverlay::RestoredRows(int& from, int& to) const {
    from = m_restoredFrom;
    to = m_restoredTo;
    return m_restoredFrom >= 0;
}

void CScreenOverlay::BeginChunk(CAnsiEmulator& emu, bool bakAutoIp) {
    if (bakAutoIp)
        RestoreIpRows(emu);
    else
        m_kept.clear();  // nothing to put back: do not let the list grow
    if (!m_lines.empty()) Prune(emu);
}

void CScreenOverlay::Prune(const CAnsiEmulator& emu) {
    auto gone = [&emu](const Annotated& a) {
        // The stored pointer is matched against the lines on the screen before a stamp is read,
        // and the read goes through the screen's pointer. A line recycled into another row still
        // matches, but its new stamp gives it away.
        for (int row = 0; row <= emu.LastLine(); ++row)
            if (const CScreenLine* line = emu.ScreenLine(row); line == a.line)
                return line->m_stamp != a.stamp;
        return true;
    };
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), gone), m_lines.end());
}
