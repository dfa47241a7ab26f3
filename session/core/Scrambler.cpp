/*
 * Builds two 256-entry byte tables at compile time, one the inverse of the other, and runs text
 * through one of them in place. Every public function goes through MapBytes; they differ only in
 * the table they choose and in how they find the length.
 */
#include "session/core/Scrambler.h"

#include <array>
#include <cstring>

namespace {

// A fixed permutation of the bytes 1..255 (an affine map modulo 255; 38 is prime to 255), NUL
// kept. Changing it would make every stored password unreadable.
struct ScrambleTables {
    std::array<unsigned char, 256> forward{};
    std::array<unsigned char, 256> backward{};
    constexpr ScrambleTables() {
        for (unsigned b = 1; b < 256; ++b) {
            // Example: 1 gives (0 * 38 + 101) % 255 + 1 = 102, so forward[1] is 102 and
            // backward[102] is 1.
            unsigned to = ((b - 1) * 38 + 101) % 255 + 1;
            forward[b] = static_cast<unsigned char>(to);
            backward[to] = static_cast<unsigned char>(b);
        }
    }
};
constexpr ScrambleTables kScramble;

void MapBytes(char* p, std::size_t size, const std::array<unsigned char, 256>& table) {
    // Non-zero bytes never map to 0, so both directions stop at the same place.
    for (std::size_t i = 0; i < size && p[i]; ++i)
        p[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
}

}  // namespace

void ScrambleText(std::string& text) { MapBytes(text.data(), text.size(), kScramble.forward); }
void UnscrambleText(std::string& text) { MapBytes(text.data(), text.size(), kScramble.backward); }
void ScrambleText(char* buffer) { MapBytes(buffer, std::strlen(buffer), kScramble.forward); }
void UnscrambleText(char* buffer) { MapBytes(buffer, std::strlen(buffer), kScramble.backward); }
void ScrambleField(char* field, std::size_t size) { MapBytes(field, size, kScramble.forward); }
void UnscrambleField(char* field, std::size_t size) { MapBytes(field, size, kScramble.backward); }
