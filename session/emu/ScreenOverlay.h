// What the program writes over the host's screen without the host having sent it: located IP
// addresses, the recogniser's read mark and repaired garbled text. The emulator's screen keeps
// only the host's cells; its readers and the painter show a line from here while the line is
// as it was when it was annotated. A line the host writes into shows the host's cells again,
// and a line that scrolls takes its annotation along.
#pragma once

#include "session/emu/ScreenBuffer.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CAnsiEmulator;

class CScreenOverlay {
public:
    // Nothing is annotated: readers take the host's cells without looking further.
    bool IsEmpty() const { return m_lines.empty(); }
    // The cells shown in place of the line's own, or null when its own show.
    const ScreenCell* Shown(const CScreenLine* line) const {
        for (const Annotated& a : m_lines)
            if (a.line == line) return a.stamp == line->m_stamp ? a.cells : nullptr;
        return nullptr;
    }
    // The same cells for the colour copy's clean-up of blank cells, which edits what it reads.
    ScreenCell* ShownForUpdate(const CScreenLine* line);

    // Row text as shown, with each cell's attributes kept (cells past the text become spaces).
    void SetRowText(CAnsiEmulator& emu, std::string_view text, int row);
    // Sets (on) or clears the given flags of one shown cell.
    void SetCellFlags(CAnsiEmulator& emu, int column, int row, std::uint8_t flags, bool on);

    // Before IP addresses are located in a row: keep its characters as shown (a row kept
    // already stays kept as it was), to be put back by RestoreIpRows.
    void KeepIpRow(const CAnsiEmulator& emu, int row);
    // Puts the kept rows' characters back now (RestoredRows names them) and forgets them.
    void RestoreIpRows(CAnsiEmulator& emu);
    // Rows whose located addresses the last restore took away; false when none.
    bool RestoredRows(int& from, int& to) const;

    // The host's next chunk is about to be parsed: with BakAutoIP the kept rows go back first,
    // without it they are forgotten; annotations of lines the host has changed are dropped.
    void BeginChunk(CAnsiEmulator& emu, bool bakAutoIp);

private:
    struct Annotated {
        const CScreenLine* line;  // compared, never read: it may be gone (see Prune)
        std::uint64_t stamp;      // the line's stamp when its cells were annotated
        ScreenCell cells[CScreenLine::kCells];
    };
    struct KeptRow {
        int row;
        std::uint8_t text[CScreenLine::kCells];
    };

    // The row's cells as shown now, to be edited and put back with Put.
    static void CopyShown(const CAnsiEmulator& emu, int row, ScreenCell* out);
    // Shows the cells for the row's line (its own again when they equal them) and repaints it.
    void Put(CAnsiEmulator& emu, int row, const ScreenCell* cells);
    // Forgets annotations whose line left the screen or was changed since.
    void Prune(const CAnsiEmulator& emu);

    std::vector<Annotated> m_lines;
    std::vector<KeptRow> m_kept;
    int m_restoredFrom = -1;
    int m_restoredTo = -1;
};
