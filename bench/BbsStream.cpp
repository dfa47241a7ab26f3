/*
 * Builds pseudo-random terminal streams from one seeded generator per call. Text writes coloured
 * runs, and Screen sets them among cursor positioning, erasing and a scroll region. Each draw
 * advances the shared generator, so an added or reordered draw changes the bytes that follow.
 */
#include "BbsStream.h"

#include <algorithm>
#include <random>

namespace {

struct TextMaker {
    std::mt19937 rng;
    std::uniform_int_distribution<int> pct{0, 99}, run{2, 6}, colour{0, 7}, lead{0xB0, 0xD6},
        trail{0xA1, 0xFE}, ascii{0x21, 0x7E};

    // Cells of colour runs, each run of mixed double-byte and ASCII text.
    void Text(std::string& s, int cells) {
        while (cells > 0) {
            const int n = std::min(run(rng), cells);
            s += "\x1b[" + std::to_string(pct(rng) < 30 ? 1 : 0) + ";3" +
                 std::to_string(colour(rng));
            if (pct(rng) < 20) s += ";4" + std::to_string(colour(rng));
            s += 'm';
            for (int k = 0; k < n;) {
                // A double-byte character takes two cells and is drawn only if both fit in the
                // run, so no colour change splits one; in a run of 3, the cell after a pair is
                // ASCII.
                if (pct(rng) < 60 && k + 1 < n) {
                    s += char(lead(rng));
                    s += char(trail(rng));
                    k += 2;
                } else {
                    s += char(ascii(rng));
                    ++k;
                }
            }
            cells -= n;
        }
    }

    void Screen(std::string& s) {
        s += "\x1b[H\x1b[2J";
        for (int row = 1; row <= 20; ++row) {
            s += "\x1b[" + std::to_string(row) + ";1H";
            Text(s, row % 5 == 0 ? 60 : 80);
            if (row % 5 == 0) s += "\x1b[m\x1b[K";
        }
        // Status lines pushed through a region at the bottom.
        s += "\x1b[21;24r\x1b[24;1H";
        // CR LF on the region's bottom row scrolls rows 21 to 24 and leaves the 20 rows above
        // alone.
        for (int k = 0; k < 4; ++k) {
            s += "\r\n";
            Text(s, 78);
        }
        s += "\x1b[r\x1b[m";
    }
};

}  // namespace

std::string BbsScreens(int screens, std::uint32_t seed) {
    TextMaker maker{std::mt19937(seed)};
    std::string s;
    for (int i = 0; i < screens; ++i) maker.Screen(s);
    return s;
}

std::string BbsStreamOfSize(std::size_t bytes, std::uint32_t seed) {
    TextMaker maker{std::mt19937(seed)};
    std::string s;
    // The last screen may overshoot the target, and the spare room is for it: 16 x 80 + 4 x 60 + 4
    // x 78 = 1832 text bytes plus escape codes.
    s.reserve(bytes + 8192);
    while (s.size() < bytes) maker.Screen(s);
    return s;
}

std::string ScrollingLines(int lines, std::uint32_t seed) {
    TextMaker maker{std::mt19937(seed)};
    std::string s;
    for (int i = 0; i < lines; ++i) {
        maker.Text(s, 40 + i % 39);
        s += "\x1b[m\r\n";
    }
    return s;
}
