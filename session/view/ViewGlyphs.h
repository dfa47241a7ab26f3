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

enum class CellCodePage { Gbk, Big5 };

// The character of a double-byte pair; 0 when the pair has none in that code page.
char32_t PairToChar(std::uint8_t lead, std::uint8_t trail, CellCodePage page);
// The character a single byte shows: printable ASCII as itself, everything else a space.
char32_t SingleByteChar(std::uint8_t byte);

// Painted cells (a character on its background, exactly as wide as its cells), shared by every
// view: views with the same font set and colours paint the same tiles, so a program with many
// sessions keeps one copy of each. Bounded in bytes; the tiles used least recently go first.
// User-interface thread only.
class TileCache {
public:
    struct Key {
        std::uint32_t fontSet = 0;   // FontSetId of the view's fonts and cell size
        char32_t ch = 0;
        std::uint16_t width = 0, height = 0;
        std::uint8_t slot = 0;
        bool wide = false;
        std::uint32_t fg = 0, bg = 0;   // the colours themselves, not palette numbers
        bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t kDefaultLimit = 8u << 20;

    static TileCache& Shared();
    // The tile, now the most recently used; null when not cached.
    const QImage* Find(const Key& key);
    // A width x height tile for the key, now the most recently used, for the caller to paint
    // every pixel of. When the new tile would pass the limit, the least recently used tiles
    // go until it fits, and the first of them with its size is taken over: a full cache makes
    // new tiles without allocating.
    QImage& Make(const Key& key, int width, int height);
    void SetLimit(std::size_t bytes);
    std::size_t Bytes() const { return m_bytes; }
    std::size_t Count() const { return m_index.size(); }
    void Clear();

private:
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    using Entry = std::pair<Key, QImage>;
    std::list<Entry> m_lru;   // most recent first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    std::size_t m_bytes = 0;
    std::size_t m_limit = kDefaultLimit;
    void Evict();
    QImage& Store(const Key& key, QImage tile);
};

// A small number naming a font set (faces, sizes, baselines and cell size written as text):
// the same description always gets the same number.
std::uint32_t FontSetId(const std::string& description);
