// The fonts one view paints its cells with: five slots (0 main, 1 SimSun, 2 SimHei,
// 3 Kaiti_GB2312, 4 English), each sized to the cell grid, the glyphs found in them and the
// coverage tiles cut from those glyphs. The view owns one and the painter draws from it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QPainter;

// A face the painter draws one of the five font slots with: the family resolved from the
// stored face name, sized and stretched so that a double-byte glyph fills exactly two columns
// and a single-byte glyph never leaves its column.
struct CellFont {
    QFont font;
    QRawFont wide;           // double-byte glyphs: advance = two columns
    QRawFont narrow;         // single-byte glyphs: widest advance <= one column
    int baseline = 0;        // of double-byte glyphs, from the top of the row
    int narrowBaseline = 0;  // of single-byte glyphs
};

// A character's glyph as found in a font slot or, failing that, in the fallbacks.
struct GlyphHit {
    const QRawFont* font = nullptr;  // null: no installed face has it
    quint32 glyph = 0;
    float advance = 0;
    QRectF ink;  // the glyph's ink about its origin on the baseline
};

// The site's font options: the faces by their stored names and the fixed cell size.
struct FontChoice {
    std::string face = "SimSun";  // "Fixedsys": cells of the fixed system size
    std::string englishFace;      // single-byte glyphs when not monospace; empty: the main face
    int fixFontSize = 16;
    bool fixFont = false;
    bool monospace = true;  // single-byte glyphs in the cell's own slot, not the English face
};

class CTerminalFonts {
public:
    // deviceCell tells the narrowest column and the lowest row in device pixels, which the
    // glyphs are sized to fit when a slot is built.
    explicit CTerminalFonts(std::function<QSize()> deviceCell);
    CTerminalFonts(const CTerminalFonts&) = delete;
    CTerminalFonts& operator=(const CTerminalFonts&) = delete;

    const FontChoice& Choice() const { return m_choice; }
    void SetChoice(const FontChoice& choice) { m_choice = choice; }

    // A new set: the main face (falling back to the code page's own when it is not installed)
    // and the English face, in the program's weight; grid names the cell size and the device
    // ratio, so that views whose fonts come out the same share their painted tiles. Slots 0
    // and 4 are built at once, the others the first time they are asked for.
    void Rebuild(bool big5, const std::string& grid);

    // The slot, built from its face the first time it is asked for: a face loaded is resident
    // memory for as long as the view lives, and most screens draw with the main and English
    // slots only.
    const CellFont& Slot(int slot);
    // The slot as it is, built or not yet.
    const CellFont& SlotAsIs(int slot) const { return m_slots[ClampSlot(slot)]; }
    // One character's coverage over its cells, exactly as wide as they are. Null for a blank
    // or a character no face has.
    const QImage* CellCoverage(char32_t ch, int slot, bool wide, int width, int height);

private:
    static std::size_t ClampSlot(int slot);
    void BuildCellFont(CellFont& out, const QString& storedFace, int weight);
    const GlyphHit& FindGlyph(int slot, bool wide, char32_t ch);
    // Where new tiles are drawn: at least width x height, its painter active.
    QPainter& TileCanvas(int width, int height);

    std::function<QSize()> m_deviceCell;
    FontChoice m_choice;
    std::array<CellFont, 5> m_slots;
    std::array<QString, 5> m_slotFaces;  // faces of the slots not built yet
    int m_slotWeight = 400;
    // Glyph look-ups by font slot (x2 for double / single byte), kept until the fonts change.
    std::unordered_map<char32_t, GlyphHit> m_glyphCache[10];
    // Names this set in the shared tile cache (set when the fonts are built).
    std::uint32_t m_fontSetId = 0;
    QImage m_tileCanvas;
    std::unique_ptr<QPainter> m_tilePainter;  // declared after the canvas: it ends first
};
