#include "session/view/ViewGlyphs.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kLeadFirst = 0x81, kLeadCount = 0xFE - 0x81 + 1;
constexpr int kTrailFirst = 0x40, kTrailCount = 0xFE - 0x40 + 1;

std::vector<char32_t> BuildTable(const char* encoding) {
    std::vector<char32_t> table(kLeadCount * kTrailCount, 0);
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int l = 0; l < kLeadCount; ++l) {
        for (int t = 0; t < kTrailCount; ++t) {
            char in[2] = {static_cast<char>(kLeadFirst + l), static_cast<char>(kTrailFirst + t)};
            unsigned char out[8] = {};
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 2, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                ol == sizeof out - 4) {
                table[l * kTrailCount + t] =
                    out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
            }
        }
    }
    iconv_close(cd);
    return table;
}

const std::vector<char32_t>& Table(CellCodePage page) {
    static std::once_flag gbkOnce, big5Once;
    static std::vector<char32_t> gbk, big5;
    if (page == CellCodePage::Big5) {
        std::call_once(big5Once, [] { big5 = BuildTable("BIG5"); });
        return big5;
    }
    std::call_once(gbkOnce, [] { gbk = BuildTable("GBK"); });
    return gbk;
}

}  // namespace

char32_t PairToChar(std::uint8_t lead, std::uint8_t trail, CellCodePage page) {
    if (lead < kLeadFirst || lead > 0xFE || trail < kTrailFirst || trail > 0xFE) return 0;
    return Table(page)[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
}

char32_t SingleByteChar(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? byte : U' '; }

// ---- shared tiles ----

namespace {

std::size_t TileBytes(const QImage& tile) {
    return static_cast<std::size_t>(tile.sizeInBytes()) + 64;
}

std::size_t TileBytes(int width, int height, QImage::Format format) {
    const std::size_t bits = QImage::toPixelFormat(format).bitsPerPixel();
    const std::size_t line =
        (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;  // rows are 32-bit aligned
    return line * static_cast<std::size_t>(height) + 64;
}

}  // namespace

TileCache& TileCache::Shared() {
    static TileCache cache;
    return cache;
}

std::size_t TileCache::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = k.fontSet;
    for (std::uint64_t v : {std::uint64_t(k.ch), std::uint64_t(k.width) << 16 | k.height,
                            std::uint64_t(k.slot) << 1 | k.wide})
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

const QImage* TileCache::Find(const Key& key) {
    if (m_recent.empty()) m_recent.resize(kRecentSlots);
    const std::size_t hash = KeyHash{}(key);
    Recent& recent = m_recent[hash % kRecentSlots];
    if (recent.generation == m_generation && recent.key == key) {
        recent.entry->used = true;
        return &recent.entry->tile;
    }
    auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    Entry& entry = *it->second;
    entry.used = true;
    recent = {key, &entry, m_generation};
    return &entry.tile;
}

TileCache::Entry& TileCache::Oldest() {
    // Every found tile is moved at most once: each move clears its mark.
    while (m_lru.back().used && m_lru.size() > 1) {
        m_lru.back().used = false;
        m_lru.splice(m_lru.begin(), m_lru, std::prev(m_lru.end()));
    }
    return m_lru.back();
}

QImage& TileCache::Store(const Key& key, QImage tile) {
    // One look-up: a tile stored again replaces the old one in its slot of the index.
    const auto [slot, fresh] = m_index.try_emplace(key);
    if (!fresh) {
        m_bytes -= TileBytes(slot->second->tile);
        m_lru.erase(slot->second);
        ++m_generation;
    }
    m_bytes += TileBytes(tile);
    m_lru.push_front(Entry{key, std::move(tile)});
    slot->second = m_lru.begin();
    Evict();
    return m_lru.front().tile;
}

QImage& TileCache::Make(const Key& key, int width, int height, QImage::Format format) {
    const std::size_t needed = TileBytes(width, height, format);
    // Until the new tile fits, the least recently used tiles go; the first of them with the
    // new tile's size is taken over instead: its index node gets the new key, its list node
    // goes to the front, its pixels are painted again.
    while (!m_lru.empty() && m_bytes + needed > m_limit) {
        Entry& oldest = Oldest();
        ++m_generation;  // a tile goes or gets another key
        if (oldest.tile.width() != width || oldest.tile.height() != height ||
            oldest.tile.format() != format) {
            m_bytes -= TileBytes(oldest.tile);
            m_index.erase(oldest.key);
            m_lru.pop_back();
            continue;
        }
        auto node = m_index.extract(oldest.key);
        node.key() = key;
        const auto placed = m_index.insert(std::move(node));
        if (!placed.inserted) {
            // The key was cached already: the oldest tile goes and the cached one is used.
            m_bytes -= TileBytes(oldest.tile);
            m_lru.pop_back();
            m_lru.splice(m_lru.begin(), m_lru, placed.position->second);
            return m_lru.front().tile;
        }
        oldest.key = key;
        m_lru.splice(m_lru.begin(), m_lru, std::prev(m_lru.end()));
        return m_lru.front().tile;
    }
    return Store(key, QImage(width, height, format));
}

void TileCache::SetLimit(std::size_t bytes) {
    m_limit = bytes;
    Evict();
}

void TileCache::Clear() {
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
    ++m_generation;
}

void TileCache::Evict() {
    while (m_bytes > m_limit && m_lru.size() > 1) {
        const Entry& last = Oldest();
        m_bytes -= TileBytes(last.tile);
        m_index.erase(last.key);
        m_lru.pop_back();
        ++m_generation;
    }
}

std::uint32_t FontSetId(const std::string& description) {
    static std::unordered_map<std::string, std::uint32_t> ids;
    auto it = ids.find(description);
    if (it != ids.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(ids.size() + 1);
    ids.emplace(description, id);
    return id;
}

// ---- composing cells ----

namespace {

// The text gamma's curves: a channel value to light (0..1) and light, in steps of 1/4080, back
// to a channel value.
constexpr int kLightSteps = 4080;

struct GammaCurves {
    std::array<double, 256> toLight;
    std::array<std::uint8_t, kLightSteps + 1> fromLight;
    GammaCurves() {
        for (int v = 0; v < 256; ++v)
            toLight[static_cast<std::size_t>(v)] = std::pow(v / 255.0, kTextGamma);
        for (int i = 0; i <= kLightSteps; ++i)
            fromLight[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                std::lround(std::pow(double(i) / kLightSteps, 1 / kTextGamma) * 255));
    }
};

const GammaCurves& Curves() {
    static const GammaCurves curves;
    return curves;
}

// One channel of ink over background at coverage/255, blended in the text gamma.
int BlendChannel(const GammaCurves& curves, int ink, int background, int coverage) {
    if (coverage == 0) return background;
    if (coverage == 255) return ink;
    const double t = coverage / 255.0;
    const double light = curves.toLight[static_cast<std::size_t>(ink)] * t +
                         curves.toLight[static_cast<std::size_t>(background)] * (1 - t);
    return curves.fromLight[static_cast<std::size_t>(std::lround(light * kLightSteps))];
}

// The tables of the colour pairs in use. A screen uses a few dozen pairs; when a program has
// used more than the bound (palettes edited again and again), the tables start again.
constexpr std::size_t kBlendTables = 1024;

}  // namespace

const QRgb* TextBlend(QRgb ink, QRgb background) {
    using Table = std::array<QRgb, 256>;
    static std::unordered_map<std::uint64_t, std::unique_ptr<Table>> tables;
    // The cells of a run share their colours: the last pair is answered without a look-up.
    static std::uint64_t lastPair = 0;
    static const QRgb* last = nullptr;
    const std::uint64_t pair = std::uint64_t(ink) << 32 | background;
    if (last && pair == lastPair) return last;
    lastPair = pair;
    auto it = tables.find(pair);
    if (it != tables.end()) return last = it->second->data();
    if (tables.size() >= kBlendTables) tables.clear();
    auto table = std::make_unique<Table>();
    const GammaCurves& curves = Curves();
    for (int a = 0; a < 256; ++a)
        (*table)[static_cast<std::size_t>(a)] =
            qRgb(BlendChannel(curves, qRed(ink), qRed(background), a),
                 BlendChannel(curves, qGreen(ink), qGreen(background), a),
                 BlendChannel(curves, qBlue(ink), qBlue(background), a));
    return last = tables.emplace(pair, std::move(table)).first->second->data();
}

namespace {

// The cell clipped to the image; empty when nothing of it is inside.
QRect Clipped(const QImage& target, const QRect& cell) { return cell & target.rect(); }

// Row y of an RGB32 image, reached through the stride: scanLine() would check for a shared
// copy on every row.
QRgb* RowOf(uchar* bits, qsizetype stride, int y) {
    return reinterpret_cast<QRgb*>(bits + stride * y);
}

}  // namespace

void FillCell(QImage& target, const QRect& cell, QRgb colour) {
    const QRect r = Clipped(target, cell);
    if (r.isEmpty()) return;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(RowOf(bits, stride, y) + r.left(), r.width(), colour);
}

void ComposeCell(QImage& target, const QRect& cell, const QImage& coverage, int maskLeft,
                 const QRgb* blend) {
    // (The images' sizes are read once: each of their accessors is a call.)
    const int maskWidth = coverage.width(), maskHeight = coverage.height();
    const qsizetype maskStride = coverage.bytesPerLine(), stride = target.bytesPerLine();
    QRect r = Clipped(target, cell);
    // Columns and rows the tile has not got are left as they are.
    r.setWidth(std::min(r.width(), maskWidth - maskLeft - (r.left() - cell.left())));
    r.setHeight(std::min(r.height(), maskHeight - (r.top() - cell.top())));
    if (r.isEmpty() || maskLeft < 0) return;
    uchar* bits = target.bits();
    const uchar* mask = coverage.constBits() + (r.top() - cell.top()) * maskStride + maskLeft +
                        (r.left() - cell.left());
    const int width = r.width();
    for (int y = r.top(); y <= r.bottom(); ++y, mask += maskStride) {
        QRgb* to = RowOf(bits, stride, y) + r.left();
        for (int x = 0; x < width; ++x) to[x] = blend[mask[x]];
    }
}
