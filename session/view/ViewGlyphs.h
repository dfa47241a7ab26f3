// Characters of screen cells for painting: a GBK (or, on BIG5-shown sites, BIG5) double-byte
// pair to the one character it paints, and single bytes to what a terminal shows for them.
// The tables are built once from iconv and shared by every view.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

enum class CellCodePage { Gbk, Big5 };

// The character of a double-byte pair; 0 when the pair has none in that code page.
char32_t PairToChar(std::uint8_t lead, std::uint8_t trail, CellCodePage page);
// The character a single byte shows: printable ASCII as itself, everything else a space.
char32_t SingleByteChar(std::uint8_t byte);

// Tiles of painted cells, shared by every view: views with the same font set paint from the
// same tiles, so a program with many sessions keeps one copy of each. The views keep glyph
// coverage here (an alpha tile per character, font set and cell size, whatever its colours), so
// that a screen of new colour pairs is composed from tiles it has, not drawn again. Bounded in
// bytes; the tiles used least recently go first. User-interface thread only.
class TileCache {
public:
    struct Key {
        std::uint32_t fontSet = 0;  // FontSetId of the view's fonts and cell size
        char32_t ch = 0;
        std::uint16_t width = 0, height = 0;
        std::uint8_t slot = 0;
        bool wide = false;
        bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t kDefaultLimit = 8u << 20;

    static TileCache& Shared();
    // The tile, now the most recently used; null when not cached.
    const QImage* Find(const Key& key);
    // A width x height tile for the key, now the most recently used, for the caller to paint
    // every pixel of. When the new tile would pass the limit, the least recently used tiles
    // go until it fits, and the first of them with its size and format is taken over: a full
    // cache makes new tiles without allocating.
    QImage& Make(const Key& key, int width, int height,
                 QImage::Format format = QImage::Format_RGB32);
    void SetLimit(std::size_t bytes);
    std::size_t Bytes() const { return m_bytes; }
    std::size_t Count() const { return m_index.size(); }
    void Clear();

private:
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        QImage tile;
        bool used = false;  // found since it last came to the front
    };
    // Recently found keys by a few bits of their hash, before the index: a cell's look-up is
    // then one probe of a small array. A slot counts while no tile has gone or changed its key
    // since it was filled.
    struct Recent {
        Key key;
        Entry* entry = nullptr;
        std::uint64_t generation = 0;
    };
    static constexpr std::size_t kRecentSlots = 4096;
    std::list<Entry> m_lru;  // most recent first; found tiles keep their place until they would go
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    std::vector<Recent> m_recent;
    std::uint64_t m_generation = 1;
    std::size_t m_bytes = 0;
    std::size_t m_limit = kDefaultLimit;
    // The least recently used tile that was not found since it came to the front; found ones
    // on the way go to the front once more.
    Entry& Oldest();
    void Evict();
    QImage& Store(const Key& key, QImage tile);
};

// A small number naming a font set (faces, sizes, baselines and cell size written as text):
// the same description always gets the same number.
std::uint32_t FontSetId(const std::string& description);

// Composing cells from coverage. The toolkit blends text into an opaque image in a gamma of
// its own (its font-smoothing gamma), not linearly; cells composed the same way look as if
// their glyphs had been drawn on their backgrounds.
constexpr double kTextGamma = 1.7;
// The 256 colours of a glyph's pixels from no coverage (the background) to full (the ink).
// Kept for the colour pairs in use; valid until the next call.
const QRgb* TextBlend(QRgb ink, QRgb background);
// Fills the cell rectangle of an RGB32 image, clipped to the image.
void FillCell(QImage& target, const QRect& cell, QRgb colour);
// Paints the cell rectangle of an RGB32 image from an Alpha8 coverage tile, starting at the
// tile's column maskLeft, each pixel the blend colour of its coverage; clipped to the image
// and the tile.
void ComposeCell(QImage& target, const QRect& cell, const QImage& coverage, int maskLeft,
                 const QRgb* blend);
