#include "session/view/ViewGlyphs.h"

#include <iconv.h>

#include <array>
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

char32_t SingleByteChar(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F ? byte : U' ';
}

// ---- shared tiles ----

namespace {

std::size_t TileBytes(const QImage& tile) { return static_cast<std::size_t>(tile.sizeInBytes()) + 64; }

}  // namespace

TileCache& TileCache::Shared() {
    static TileCache cache;
    return cache;
}

std::size_t TileCache::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = k.fontSet;
    for (std::uint64_t v : {std::uint64_t(k.ch), std::uint64_t(k.width) << 16 | k.height,
                            std::uint64_t(k.slot) << 1 | k.wide, std::uint64_t(k.fg) << 32 | k.bg})
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

const QImage* TileCache::Find(const Key& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return &it->second->second;
}

QImage& TileCache::Store(const Key& key, QImage tile) {
    // One look-up: a tile stored again replaces the old one in its slot of the index.
    const auto [slot, fresh] = m_index.try_emplace(key);
    if (!fresh) {
        m_bytes -= TileBytes(slot->second->second);
        m_lru.erase(slot->second);
    }
    m_bytes += TileBytes(tile);
    m_lru.emplace_front(key, std::move(tile));
    slot->second = m_lru.begin();
    Evict();
    return m_lru.front().second;
}

QImage& TileCache::Make(const Key& key, int width, int height) {
    const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + 64;
    // Until the new tile fits, the least recently used tiles go; the first of them with the
    // new tile's size is taken over instead: its index node gets the new key, its list node
    // goes to the front, its pixels are painted again.
    while (!m_lru.empty() && m_bytes + needed > m_limit) {
        Entry& oldest = m_lru.back();
        if (oldest.second.width() != width || oldest.second.height() != height ||
            oldest.second.format() != QImage::Format_RGB32) {
            m_bytes -= TileBytes(oldest.second);
            m_index.erase(oldest.first);
            m_lru.pop_back();
            continue;
        }
        auto node = m_index.extract(oldest.first);
        node.key() = key;
        const auto placed = m_index.insert(std::move(node));
        if (!placed.inserted) {
            // The key was cached already: the oldest tile goes and the cached one is used.
            m_bytes -= TileBytes(oldest.second);
            m_lru.pop_back();
            m_lru.splice(m_lru.begin(), m_lru, placed.position->second);
            return m_lru.front().second;
        }
        oldest.first = key;
        m_lru.splice(m_lru.begin(), m_lru, std::prev(m_lru.end()));
        return m_lru.front().second;
    }
    return Store(key, QImage(width, height, QImage::Format_RGB32));
}

void TileCache::SetLimit(std::size_t bytes) {
    m_limit = bytes;
    Evict();
}

void TileCache::Clear() {
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
}

void TileCache::Evict() {
    while (m_bytes > m_limit && m_lru.size() > 1) {
        const Entry& last = m_lru.back();
        m_bytes -= TileBytes(last.second);
        m_index.erase(last.first);
        m_lru.pop_back();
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
