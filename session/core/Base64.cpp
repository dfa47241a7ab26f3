/*
 * Packs each three input bytes into 24 bits and writes them as four 6-bit alphabet characters,
 * padding a short last group with "=".
 */
#include "session/core/Base64.h"

#include <cstdint>

std::string Base64Encode(const void* bytes, std::size_t count) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t i = 0; i < count; i += 3) {
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (i + 1 < count) v |= std::uint32_t(in[i + 1]) << 8;
        if (i + 2 < count) v |= in[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        // Two bytes left, "Ma", give "TWE="; a single "M" gives "TQ==".
        out.push_back(i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < count ? kAlphabet[v & 63] : '=');
    }
    return out;
}
